// JPEG files made in memory, for the tests and the fuzzer of the slice readers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace zem {

/// How a JPEG file codes its picture. `everyBit` is progressive in as many scans as an encoder may
/// make: after the DC coefficients, each AC coefficient of each component alone, bit by bit (694
/// scans for a grey picture).
enum class JpegCoding { baseline, restarts, progressive, everyBit, arithmeticProgressive };

/// A JPEG file of these rows of `components` samples (1 or 3), from the top. Colours keep their
/// luminance at twice the resolution of their hues, unless `fullHues`.
inline std::string jpegOf(int width, int components, std::span<const unsigned char> rows,
                          JpegCoding coding, int quality = 95, bool fullHues = false) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&jpeg, &bytes, &size);
  jpeg.image_width = width;
  jpeg.image_height = rows.size() / width / components;
  jpeg.input_components = components;
  jpeg.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, quality, TRUE);
  if (fullHues && components == 3) {
    jpeg.comp_info[0].h_samp_factor = jpeg.comp_info[0].v_samp_factor = 1;
  }
  if (coding == JpegCoding::restarts) jpeg.restart_interval = 1;
  if (coding == JpegCoding::progressive || coding == JpegCoding::arithmeticProgressive) {
    jpeg_simple_progression(&jpeg);
  }
  jpeg.arith_code = coding == JpegCoding::arithmeticProgressive;
  std::vector<jpeg_scan_info> scans{{components, {0, 1, 2}, 0, 0, 0, 0}};
  constexpr int firstShift = 10;  // the most bits that libjpeg's encoder leaves to refinements
  for (int component = 0; component < components && coding == JpegCoding::everyBit; ++component) {
    for (int k = 1; k < DCTSIZE2; ++k) {
      scans.push_back({1, {component}, k, k, 0, firstShift});
      for (int bit = firstShift; bit > 0; --bit)
        scans.push_back({1, {component}, k, k, bit, bit - 1});
    }
  }
  if (coding == JpegCoding::everyBit) {
    jpeg.scan_info = scans.data();
    jpeg.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&jpeg, TRUE);
  for (JSAMPROW row = const_cast<JSAMPROW>(rows.data()); jpeg.next_scanline < jpeg.image_height;
       row += width * components) {
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  const std::string file(reinterpret_cast<char*>(bytes), size);
  std::free(bytes);
  return file;
}

}  // namespace zem
