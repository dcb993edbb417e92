// The one failure convention for what can fail (opening, saving, the tools):
// a result that carries what failed, on which file and why, worded in one
// place. A writer returns only the reason (an errno, or a sentence of its
// own); the step that knows the file names it, so a failure on a temporary
// file is reported under the name the user asked for:
// "Cannot write out/a.TIF: No space left on device".
#pragma once

#include <cstring>
#include <string>
#include <utility>

namespace orvik {

struct Status {
  bool ok = true;
  std::string what;     // the step that failed ("create", "write", "save", "open"), or empty
  std::string path;     // the file it was about, when `what` is set
  int error = 0;        // the errno of the failure, or 0
  std::string detail;   // the reason when it is no errno ("the bitmap holds no image")
  std::string message;  // the sentence shown, made from the fields above

  static Status success() { return {}; }
  // A failure that is its own sentence, or a reason for a step to name.
  static Status failure(std::string why) {
    Status s;
    s.ok = false;
    s.detail = std::move(why);
    s.message = s.detail;
    return s;
  }
  // A failure of the operating system's, as a reason.
  static Status failed(int err) {
    Status s = failure("");
    s.error = err;
    s.message = s.reason();
    return s;
  }
  // The same reason as the failure of `step` on `file`: "Cannot <step> <file>: <reason>".
  Status cannot(std::string step, std::string file) const {
    Status s = *this;
    s.what = std::move(step);
    s.path = std::move(file);
    s.message = "Cannot " + s.what + " " + s.path + ": " + s.reason();
    return s;
  }
  // An input that cannot be opened or read: its name is quoted, as the
  // tools' lines already start with it ("cannot open \"a.crw\": ...").
  static Status unreadable(const std::string& file, int err, std::string why = "", std::string step = "open") {
    Status s = failure(std::move(why));
    s.error = err;
    s.what = std::move(step);
    s.path = file;
    s.message = "cannot " + s.what + " \"" + file + "\": " + s.reason();
    return s;
  }

  std::string reason() const { return error ? std::strerror(error) : detail; }
  explicit operator bool() const { return ok; }
};

}  // namespace orvik
