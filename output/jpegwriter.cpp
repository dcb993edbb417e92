#include "output/jpegwriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <ostream>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "image/filestream.h"

namespace orvik {

// libjpeg reports a fatal error through error_exit, which must not return to
// it: ours formats the message and jumps back to the call that started the
// libjpeg work. Only C frames and trivially destructible locals lie between
// each setjmp below and libjpeg's calls, so the jump skips no destructor.
struct JpegWriter::State {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  bool created = false, started = false, failed = false;
  std::ostream* out = nullptr;
  jpeg_destination_mgr destination{};
  std::vector<JOCTET> block = std::vector<JOCTET>(64 * 1024);  // what libjpeg fills between hand-overs
  std::vector<std::uint8_t> scratch;  // one RGB row where libjpeg lacks BGR input

  // libjpeg's output goes to our stream, so the file is written by the one
  // file writer the other formats use and its errno is kept there.
  static State& of(j_compress_ptr c) { return *static_cast<State*>(c->client_data); }
  static void startdestination(j_compress_ptr c) {
    State& s = of(c);
    c->dest->next_output_byte = s.block.data();
    c->dest->free_in_buffer = s.block.size();
  }
  static void handover(j_compress_ptr c, std::size_t n) {
    State& s = of(c);
    if (n > 0 && !s.out->write(reinterpret_cast<const char*>(s.block.data()), std::streamsize(n)))
      ERREXIT(c, JERR_FILE_WRITE);
  }
  static boolean emptydestination(j_compress_ptr c) {
    handover(c, of(c).block.size());
    startdestination(c);
    return TRUE;
  }
  static void termdestination(j_compress_ptr c) {
    handover(c, of(c).block.size() - c->dest->free_in_buffer);
    if (!of(c).out->flush()) ERREXIT(c, JERR_FILE_WRITE);
  }

  static void errorexit(j_common_ptr c) {
    State* s = static_cast<State*>(c->client_data);
    (*c->err->format_message)(c, s->message);
    std::longjmp(s->jump, 1);
  }
  static void quiet(j_common_ptr) {}  // warnings are not shown on a console

  Status failure() {
    failed = true;
    if (created) jpeg_abort_compress(&cinfo);
    return Status::failure(message);
  }
};

JpegWriter::JpegWriter() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.cinfo.err = jpeg_std_error(&s.errors);
  s.errors.error_exit = &State::errorexit;
  s.errors.output_message = &State::quiet;
  s.cinfo.client_data = &s;
}

JpegWriter::~JpegWriter() {
  if (state_->created) jpeg_destroy_compress(&state_->cinfo);
}

Status JpegWriter::start(std::ostream& out, int width, int height, int quality) {
  State& s = *state_;
  if (s.failed || s.started) return Status::failure(s.failed ? s.message : "the writer has already started");
  if (setjmp(s.jump)) return s.failure();
  jpeg_create_compress(&s.cinfo);
  s.created = true;
  s.out = &out;
  s.destination.init_destination = &State::startdestination;
  s.destination.empty_output_buffer = &State::emptydestination;
  s.destination.term_destination = &State::termdestination;
  s.cinfo.dest = &s.destination;
  s.cinfo.image_width = JDIMENSION(width < 0 ? 0 : width);
  s.cinfo.image_height = JDIMENSION(height < 0 ? 0 : height);
  s.cinfo.input_components = 3;
#ifdef JCS_EXTENSIONS
  s.cinfo.in_color_space = JCS_EXT_BGR;  // our rows as they are
#else
  s.cinfo.in_color_space = JCS_RGB;
  s.scratch.resize(3 * std::size_t(s.cinfo.image_width));
#endif
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_quality(&s.cinfo, quality, TRUE);
  jpeg_start_compress(&s.cinfo, TRUE);
  s.started = true;
  return Status::success();
}

Status JpegWriter::rows(const std::uint8_t* const* rows, int count) {
  State& s = *state_;
  if (s.failed || !s.started) return Status::failure(s.failed ? s.message : "the writer has not started");
  if (setjmp(s.jump)) return s.failure();
  for (int i = 0; i < count; ++i) {
#ifdef JCS_EXTENSIONS
    JSAMPROW row = const_cast<JSAMPROW>(rows[i]);
#else
    for (std::size_t x = 0; x < s.cinfo.image_width; ++x) {
      s.scratch[3 * x] = rows[i][3 * x + 2];
      s.scratch[3 * x + 1] = rows[i][3 * x + 1];
      s.scratch[3 * x + 2] = rows[i][3 * x];
    }
    JSAMPROW row = s.scratch.data();
#endif
    jpeg_write_scanlines(&s.cinfo, &row, 1);
  }
  return Status::success();
}

Status JpegWriter::finish() {
  State& s = *state_;
  if (s.failed || !s.started) return Status::failure(s.failed ? s.message : "the writer has not started");
  if (setjmp(s.jump)) return s.failure();
  jpeg_finish_compress(&s.cinfo);  // also flushes the stream and checks it
  s.started = false;
  return Status::success();
}

Status jpegtostream(std::ostream& out, const Bitmap& bitmap, int quality) {
  JpegWriter writer;
  Status s = writer.start(out, bitmap.width, bitmap.height, quality);
  std::vector<const std::uint8_t*> rows;
  constexpr int batch = 16;
  for (int y = 0; s && y < bitmap.height; y += batch) {
    const int n = std::min(batch, bitmap.height - y);
    rows.clear();
    for (int i = 0; i < n; ++i) rows.push_back(bitmap.row(y + i));
    s = writer.rows(rows.data(), n);
  }
  return s ? writer.finish() : s;
}

Status writejpeg(const std::string& path, const Bitmap& bitmap, int quality) {
  return writefile(path, [&](std::ostream& out) { return jpegtostream(out, bitmap, quality); });
}

}  // namespace orvik
