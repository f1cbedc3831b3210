// Firing ErrorCode, Finished, Progress and ID3v1GenreList.
#include "control/ocx/event_sink.h"

#include <new>

#include "control/ocx/bstr_text.h"

namespace vek::ocx {
namespace {

constexpr DISPID kErrorCode = 1;
constexpr DISPID kFinished = 2;
constexpr DISPID kProgress = 3;
constexpr DISPID kGenreList = 4;

// A BSTR an event hands to its sinks by reference: a handler may replace it,
// so whatever the slot holds at the end is freed.
class EventText {
 public:
  explicit EventText(const std::string& utf8) : utf8_(utf8) {}
  ~EventText() { SysFreeString(text_); }
  EventText(const EventText&) = delete;
  EventText& operator=(const EventText&) = delete;

  // A fresh copy for the next sink.
  BSTR* refill() {
    SysFreeString(text_);
    text_ = nullptr;
    try {
      text_ = toBstr(utf8_);
    } catch (const std::bad_alloc&) {
      // The sink gets a null string (empty), never an exception.
    }
    return &text_;
  }

 private:
  const std::string& utf8_;
  BSTR text_ = nullptr;
};

VARIANTARG byRef(VARTYPE type, void* slot) {
  VARIANTARG arg;
  VariantInit(&arg);
  V_VT(&arg) = static_cast<VARTYPE>(VT_BYREF | type);
  V_BYREF(&arg) = slot;
  return arg;
}

}  // namespace

void ComEventSink::ErrorCode(int32_t& ErrorNumber, std::string& ErrorDescription) {
  LONG number = 0;
  EventText text(ErrorDescription);
  // IDispatch order: the last argument first.
  VARIANTARG args[2] = {byRef(VT_BSTR, nullptr), byRef(VT_I4, &number)};
  point_.fire(kErrorCode, args, 2, [&] {
    number = ErrorNumber;
    V_BSTRREF(&args[0]) = text.refill();
  });
}

void ComEventSink::Finished() {
  point_.fire(kFinished, nullptr, 0, [] {});
}

void ComEventSink::Progress(int32_t& ProgressAsLong) {
  LONG progress = 0;
  VARIANTARG args[1] = {byRef(VT_I4, &progress)};
  point_.fire(kProgress, args, 1, [&] { progress = ProgressAsLong; });
}

void ComEventSink::ID3v1GenreList(bool& ClearFlag, std::string& Genre) {
  VARIANT_BOOL clear = VARIANT_FALSE;
  EventText text(Genre);
  VARIANTARG args[2] = {byRef(VT_BSTR, nullptr), byRef(VT_BOOL, &clear)};
  point_.fire(kGenreList, args, 2, [&] {
    clear = ClearFlag ? VARIANT_TRUE : VARIANT_FALSE;
    V_BSTRREF(&args[0]) = text.refill();
  });
}

}  // namespace vek::ocx
