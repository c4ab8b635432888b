/*
 * Publishes materials to Python, together with the image made from them, their attribute
 * registration and the functions that find or remove the materials of a microstructure. Results go
 * back through converters: ManagedMaterial and NamedMaterial ask the material manager for its own
 * object, and MaterialType wraps the type's string. Python thus gets the manager's objects where
 * it has them.
 */
#include "SWIG3D/common/IO/vtkhandle.h"
#include "SWIG3D/common/voxelconversions.h"
#include "SWIG3D/engine/materialconversions.h"
#include "common/voxels/pixelset.h"
#include "engine/IO/materialimage.h"
#include "engine/material/materialattribute.h"

namespace zem {
namespace {

/// For new_Material, whose pointer string the shadow class wraps by itself.
struct NewMaterial {
  static PyRef convert(std::unique_ptr<Material> made) {
    // The move is only a cast here: NamedMaterial takes the pointer over just when the manager has
    // no object of that name. Otherwise made still owns the material and frees it on return, as it
    // also does when another error passes through.
    return NamedMaterial::convert(std::move(made));
  }
};

// Turns the string from Material::type into an instance of the Python class MaterialType.
struct MaterialType {
  static PyRef convert(const std::string& type) {
    // Static, so the name object is built on the first call and then reused.
    static PythonName klass("radare.SWIG.engine.material", "MaterialType");
    return callWith(klass.get(), convertResult(type));
  }
};

/// Lent as a plain pointer string, not as a handle.
vtkImageData* imageData(const MaterialImage& image) { return image.getVTKImageData(); }

}  // namespace

ZEM_MODULE(material_mod, m) {
  m.type<Material>()
      .init<std::string, std::string>(returns<NewMaterial>)
      .destructor()
      .def("name", &Material::name)
      .def("rename", &Material::rename)
      .def("type", &Material::type, returns<MaterialType>)
      .def("self_consistent", &Material::self_consistent)
      .def("set_consistency", &Material::set_consistency)

      .def("add1Property", &Material::add1Property)
      .def("remove1Property", &Material::remove1Property)
      .def("nProperties", &Material::nProperties)
      .def("getProperty", &Material::getProperty, returns<Face>)
      .def("fetchProperty", &Material::fetchProperty, returns<Face>)
      .def("registerPropertyType", &Material::registerPropertyType)
      .def("registerFlux", &Material::registerFlux)
      .def("registerEqn", &Material::registerEqn)
      .def("registerOutput", &Material::registerOutput)
      .def("contributes_to_flux", &Material::contributes_to_flux)
      .def("clear_xref", &Material::clear_xref)
      .def("cprecompute", &Material::cprecompute)
      .def("begin_element", &Material::begin_element)
      .def("end_element", &Material::end_element)

      .def("assignToPixels", &Material::assignToPixels, takes<3, VoxelList>)
      .def("assignToPixelGroup", &Material::assignToPixelGroup)
      .def("assignToAllPixels", &Material::assignToAllPixels)
      .def("cleanAttributes", &Material::cleanAttributes);
  m.type<MaterialImage>()
      .derives<ImageBase>()
      .init<const CMicrostructure&, CColor, CColor>()
      .def("getVTKImageData", imageData);
  m.type<MaterialAttributeRegistration>().derives<PxlAttributeRegistration>().init<>();

  // Each entry goes through ManagedMaterial, so a material that the manager does not know raises
  // its KeyError instead of coming back as a pointer string.
  m.def("getMaterials", getMaterials, returns<ListOf<ManagedMaterial>>);
  // With no returns rule, a result of type const Material* goes through NamedMaterial, which gives
  // None for null; ManagedMaterial would dereference it.
  m.def("getMaterialFromCategory", getMaterialFromCategory);
  m.def("getMaterialFromPoint", getMaterialFromPoint);
  m.def("getMaterialTimeStamp", getMaterialTimeStamp);
  m.def("getMaterialColorLookupTable", getMaterialColorLookupTable);
  m.def("removeMaterialFromPixels", [](CMicrostructure& ms, const PixelSet& voxels) { removeMaterialFromPixels(ms, voxels); });
  m.def("removeAllMaterials", removeAllMaterials);
}

}  // namespace zem
