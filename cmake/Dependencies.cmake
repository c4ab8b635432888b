# The libraries that Zem3D stands on. scripts/packages.txt names their Debian packages.

if(NOT Python2_EXECUTABLE)
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/find-python"
                  OUTPUT_VARIABLE python OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(Python2_EXECUTABLE "${python}" CACHE FILEPATH "The Python 2.7 interpreter")
endif()
find_package(Python2 2.7 REQUIRED COMPONENTS Interpreter Development)

find_package(Threads REQUIRED)
# BLAS and LAPACK: a build that starts no threads, Debian's serial OpenBLAS unless another library is
# given. A threaded build starts a thread per core as it loads, each with a buffer of its own (2 GB
# of data on 15 cores), which a process under a cap on memory cannot give it, and then cannot exit;
# the parallel loops are oneTBB's, and the dense work is too small to share. Its sums are then also
# split the same on any number of cores. It is loaded from its own folder by run path, whichever
# BLAS the system's alternatives name.
find_library(ZEM3D_BLAS_LIBRARY openblas
  PATHS "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial" NO_DEFAULT_PATH
  DOC "A BLAS and LAPACK that start no threads" REQUIRED)
cmake_path(GET ZEM3D_BLAS_LIBRARY PARENT_PATH ZEM3D_BLAS_DIR)
add_library(Zem3D::BLAS SHARED IMPORTED)
set_target_properties(Zem3D::BLAS PROPERTIES IMPORTED_LOCATION "${ZEM3D_BLAS_LIBRARY}")
if(ZEM3D_SANITIZE_THREAD)
  # The race detector sees how TBB hands work to its threads only if TBB is built with it too: over
  # the machine's own, every parallel loop would look like a race.
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-tbb-thread"
                  OUTPUT_VARIABLE tbb_prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(TBB_DIR "${tbb_prefix}/lib/cmake/TBB" CACHE PATH "The oneTBB built with ThreadSanitizer" FORCE)
  # Should the cache be emptied, the next build configures again, which builds TBB again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tbb_prefix}/complete")
  set(ZEM3D_TBB_LIBRARY_DIR "${tbb_prefix}/lib")
  # VTK's own loops cannot be watched, since it is built without the detector: its test preset and
  # its interpreter keep them on their caller (VTK_SMP_BACKEND_IN_USE).
  # VTK links the machine's TBB, under the same name. A run path of the old kind holds for the
  # libraries that ours load as well, so theirs finds this one first and the process loads one TBB.
  list(APPEND CMAKE_BUILD_RPATH "${ZEM3D_TBB_LIBRARY_DIR}")
  add_link_options(LINKER:--disable-new-dtags)
endif()
find_package(TBB REQUIRED)
find_package(Boost REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF 4.5 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(zstd REQUIRED)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS GLX)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK2 REQUIRED IMPORTED_TARGET gtk+-2.0)
# The installed package's configuration finds the same, since the libraries link to them all.
set(ZEM3D_VTK_COMPONENTS
  CommonCore
  CommonDataModel
  CommonExecutionModel
  CommonSystem
  CommonTransforms
  FiltersCore
  FiltersExtraction
  FiltersGeneral
  FiltersGeometry
  FiltersModeling
  FiltersSources
  IOImage
  IOXML
  ImagingColor ImagingCore
  ImagingGeneral
  RenderingAnnotation
  RenderingContextOpenGL2
  RenderingCore
  RenderingFreeType
  RenderingOpenGL2
  RenderingVolumeOpenGL2
)
find_package(VTK 9.1 REQUIRED COMPONENTS ${ZEM3D_VTK_COMPONENTS})

if(ZEM3D_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()
