// JPEG files, by libjpeg, a row at a time. VTK's reader asks for memory for the whole picture
// before it decodes, so that a header of a few bytes could cost hundreds of megabytes.

#include <csetjmp>
#include <cstdio>
#include <new>
#include <span>

#include <jerror.h>
#include <jpeglib.h>

#include "common/runtime/printing.h"
#include "image/slice.h"

namespace zem {
namespace {

/// libjpeg's first complaint. An error and a warning alike jump back to the step that was running,
/// since libjpeg warns only when it makes up the pixels that are missing or skips damaged bytes.
struct Complaints : jpeg_error_mgr {
  std::jmp_buf jump{};
  std::string reason;
};

[[noreturn]] void fail(j_common_ptr jpeg) {
  auto& complaints = *static_cast<Complaints*>(jpeg->err);
  // Nothing may unwind through libjpeg: a reason that memory cannot hold is memory that ran out.
  try {
    if (complaints.msg_code == JWRN_JPEG_EOF) {
      complaints.reason = "it ends too soon";  // the source's words, when it runs out
    } else {
      char words[JMSG_LENGTH_MAX];
      complaints.format_message(jpeg, words);
      complaints.reason = words;
    }
  } catch (const std::bad_alloc&) {
    complaints.msg_code = JERR_OUT_OF_MEMORY;
  }
  std::longjmp(complaints.jump, 1);
}

/// Levels above 0 are libjpeg's tracing, below it its warnings.
void speak(j_common_ptr jpeg, int level) {
  if (level < 0) fail(jpeg);
}

/// Runs a step of libjpeg's, and tells whether it ended without a complaint. The jump back to here
/// must not pass any object with a destructor.
template <auto step, class... Arguments>
bool survives(jpeg_decompress_struct& jpeg, Arguments... arguments) {
  if (setjmp(static_cast<Complaints*>(jpeg.err)->jump)) return false;
  step(&jpeg, arguments...);
  return true;
}

/// A stream of several scans (progressive, or with a scan for each component) is held whole, as
/// the coefficients of its blocks of 8 x 8 samples, 128 bytes a block, before its first row.
/// Huffman codes spend at least a bit on each block of each component in the scans still to come
/// (on its DC coefficient, which the first scans code), so a stream too short for them is refused
/// before that memory is taken. An arithmetic coder spends next to nothing on a block of a smooth
/// picture, and takes zeros where a scan's bytes end: a picture of any size can be a few hundred
/// bytes, and its length vouches for nothing. Its coefficients may then take only what a refused
/// stream may cost. `jpeg` has read the header, up to the first scan's coded data.
void checkScansFit(jpeg_decompress_struct& jpeg) {
  if (!jpeg_has_multiple_scans(&jpeg)) return;
  std::uint64_t blocks = 0;
  for (const jpeg_component_info& component : std::span(jpeg.comp_info, jpeg.num_components)) {
    blocks += std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
  }
  if (blocks <= 8 * std::uint64_t{jpeg.src->bytes_in_buffer}) return;
  if (!jpeg.arith_code) throw BadSlice("it ends too soon");
  constexpr std::uint64_t mostUnvouchedBytes = 64 << 20;
  if (blocks * sizeof(JBLOCK) > mostUnvouchedBytes) {
    throw BadSlice(concat("it is arithmetic-coded in fewer bits than its ", blocks,
                          " blocks, which cannot be read beyond ",
                          mostUnvouchedBytes / sizeof(JBLOCK), " blocks"));
  }
}

/// A decompressor whose complaints end in BadSlice, in libjpeg's words, or in bad_alloc when memory
/// runs short.
struct Decompressor {
  jpeg_decompress_struct jpeg{};
  Complaints complaints;
  /// Destroys it also where its creation failed, and harmlessly before it.
  struct Release {
    jpeg_decompress_struct* jpeg;
    ~Release() { jpeg_destroy_decompress(jpeg); }
  } release{&jpeg};

  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  Decompressor() {
    jpeg.err = jpeg_std_error(&complaints);
    complaints.error_exit = fail;
    complaints.emit_message = speak;
    check(survives<[](j_decompress_ptr self) { jpeg_create_decompress(self); }>(jpeg));
  }

  void check(bool survived) const {
    if (survived) return;
    // Memory that ran short says nothing of the file; more than the reader lets libjpeg hold does.
    if (complaints.msg_code == JERR_OUT_OF_MEMORY) throw std::bad_alloc();
    if (complaints.msg_code == JERR_NO_BACKING_STORE) throw BadSlice("it is too large");
    throw BadSlice(complaints.reason);
  }

  void readFrom(std::string_view stream) {
    jpeg_mem_src(&jpeg, reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
  }
};

std::string tooManyScans() { return concat("it has more than ", mostJpegScans, " scans"); }

/// libjpeg's progress monitor, which it calls before each row of blocks that it takes in and as
/// each scan begins: a stream of more than mostJpegScans is refused before the next is decoded,
/// whatever its markers seemed to say before.
void countScans(j_common_ptr common) {
  const auto& jpeg = *reinterpret_cast<j_decompress_ptr>(common);
  if (jpeg.input_scan_number <= mostJpegScans) return;
  auto& complaints = *static_cast<Complaints*>(common->err);
  try {
    complaints.reason = tooManyScans();
  } catch (const std::bad_alloc&) {
    complaints.msg_code = JERR_OUT_OF_MEMORY;
  }
  std::longjmp(complaints.jump, 1);
}

}  // namespace

void checkJpegScansFit(std::span<const std::string_view> streams, std::string_view tables) {
  Decompressor reader;
  jpeg_decompress_struct& jpeg = reader.jpeg;
  if (!tables.empty()) {
    // A stream of tables alone leaves them to the streams after it. One that holds a picture is
    // left to the codec to refuse; its header is passed over here.
    reader.readFrom(tables);
    int header = JPEG_HEADER_TABLES_ONLY;
    reader.check(survives<[](j_decompress_ptr self, int* result) {
      *result = jpeg_read_header(self, FALSE);
    }>(jpeg, &header));
    if (header != JPEG_HEADER_TABLES_ONLY) jpeg_abort_decompress(&jpeg);
  }
  for (const std::string_view stream : streams) {
    reader.readFrom(stream);
    reader.check(survives<jpeg_read_header>(jpeg, TRUE));
    checkScansFit(jpeg);
    jpeg_abort_decompress(&jpeg);  // which keeps the tables
  }
}

void decodeJPEG(std::string_view file, Slice& slice) {
  Decompressor reader;
  jpeg_decompress_struct& jpeg = reader.jpeg;
  const auto check = [&](bool survived) { reader.check(survived); };
  jpeg_progress_mgr progress{};
  progress.progress_monitor = countScans;
  jpeg.progress = &progress;
  // The coefficients of the largest slice in three components of full size, 1.5 GiB, and the
  // buffers of the rows. Beyond it libjpeg would need a file on disc, which it refuses to use.
  jpeg.mem->max_memory_to_use = 1700L << 20;
  reader.readFrom(file);
  check(survives<jpeg_read_header>(jpeg, TRUE));
  slice.begin(jpeg.image_width, jpeg.image_height, Slice::Rows::fromTop);
  // Four components are inks, CMYK or YCCK.
  if (jpeg.num_components > 3) throw BadSlice("its pixels are not greys or RGB");
  // Counted from the markers, before the coefficients of a file of several scans are taken.
  if (jpegScansOf(file) > mostJpegScans) throw BadSlice(tooManyScans());
  checkScansFit(jpeg);

  check(survives<jpeg_start_decompress>(jpeg));
  std::vector<JSAMPLE> row(std::size_t{jpeg.output_width} * jpeg.output_components);
  JSAMPROW rows = row.data();
  // A source in memory never suspends, so each call gives one row.
  while (jpeg.output_scanline < jpeg.output_height) {
    check(survives<jpeg_read_scanlines>(jpeg, &rows, JDIMENSION{1}));
    slice.addRowFromBytes(jpeg.output_components, 255, row.data());
  }
  // The bytes up to the end of the picture must be sound too.
  check(survives<jpeg_finish_decompress>(jpeg));
}

}  // namespace zem
