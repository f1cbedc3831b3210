// IDispatch from the type library and the 14 methods of _VekEncode, each
// forwarded to the control core with its texts converted at this boundary.
#include <windows.h>

#include <oleauto.h>

#include "control/ocx/bstr_text.h"
#include "control/ocx/error_info.h"
#include "control/ocx/script_arguments.h"
#include "control/ocx/vek_encode_object.h"

namespace vek::ocx {
namespace {

// Serves the control's automation interface: type information and name lookup come from one
// ITypeInfo, and late-bound calls go through it into the same typed methods that early-bound
// callers use. The typed methods first put a neutral value in the result, then convert the texts
// and call the core inside guarded(), so an exception becomes a failed HRESULT with error info.
// The two tag readers also load their in/out arguments before the core call and store them after
// it, even when it failed.
void emptyResult(VARIANT* result) {
  if (result != nullptr) VariantInit(result);
}

// An in/out text argument: read in, written back when the control changed it
// (also when the method raised an error after changing it).
class InOutText {
 public:
  // Members are built in declaration order, so before_ is ready when text_ copies it. A null slot
  // reads as an empty text and is never written.
  explicit InOutText(BSTR* slot)
      : slot_(slot), before_(slot != nullptr ? toUtf8(*slot) : std::string()), text_(before_) {}
  std::string& text() { return text_; }
  void store() {
    if (slot_ != nullptr) storeIfChanged(slot_, before_, text_);
  }

 private:
  BSTR* slot_;
  std::string before_;
  std::string text_;
};

// Numbers go back without a comparison, so a slot the core left alone simply gets its old value
// again.
void storeNumber(LONG* slot, int32_t value) {
  if (slot != nullptr) *slot = value;
}

}  // namespace

STDMETHODIMP VekEncodeObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP VekEncodeObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  // GetTypeInfoCount reports one interface, so 0 is the only valid index.
  if (index != 0) return DISP_E_BADINDEX;
  // The caller gets a reference of its own and releases it.
  interfaceInfo_->AddRef();
  *info = interfaceInfo_;
  return S_OK;
}

STDMETHODIMP VekEncodeObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return DispGetIDsOfNames(interfaceInfo_, names, count, ids);
}

STDMETHODIMP VekEncodeObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* badArgument) {
  // The error info of an earlier call must not be taken for this one's.
  SetErrorInfo(0, nullptr);
  ScriptArguments arguments;
  HRESULT hr = arguments.adapt(interfaceInfo_, id, params, badArgument);
  if (FAILED(hr)) return hr;
  // The type info calls through the vtable of the interface it describes, so it must get the
  // _VekEncode base of this object; a pointer to another base would reach the wrong methods. The
  // call uses the adapted parameters, not the caller's.
  hr = interfaceInfo_->Invoke(static_cast<_VekEncode*>(this), id, flags, arguments.params(), result, exception,
                              badArgument);
  // Runs whether or not the call failed, because the tag readers can change their arguments and
  // still return an error.
  arguments.storeBack();
  return hr;
}

STDMETHODIMP VekEncodeObject::MP3EncodePause(VARIANT* result) {
  emptyResult(result);
  return guarded([&] { control().MP3EncodePause(); });
}

STDMETHODIMP VekEncodeObject::MP3EncodeResume(VARIANT* result) {
  emptyResult(result);
  return guarded([&] { control().MP3EncodeResume(); });
}

STDMETHODIMP VekEncodeObject::MP3EncodeCancel(VARIANT* result) {
  emptyResult(result);
  return guarded([&] { control().MP3EncodeCancel(); });
}

STDMETHODIMP VekEncodeObject::MP3Encode(BSTR Inputfile, BSTR OutPutFile, LONG Bitrate, BSTR StereoMode, BSTR MP3Quality,
                                        LONG VBR, LONG VBRMaxBitrate, VARIANT* result) {
  emptyResult(result);
  // The conversions stand inside the guarded body because they can throw as well; the core is then
  // not called.
  return guarded([&] {
    control().MP3Encode(toUtf8(Inputfile), toUtf8(OutPutFile), Bitrate, toUtf8(StereoMode), toUtf8(MP3Quality), VBR,
                        VBRMaxBitrate);
  });
}

STDMETHODIMP VekEncodeObject::About(VARIANT* result) {
  emptyResult(result);
  return guarded([&] { control().About(); });
}

STDMETHODIMP VekEncodeObject::ControlName(BSTR* result) {
  // The slot is cleared before the call, so a failure leaves a null string there. On success the
  // caller owns the new BSTR.
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  return guarded([&] { *result = toBstr(control().ControlName()); });
}

STDMETHODIMP VekEncodeObject::SelectProcessPriority(LONG NewLevel, VARIANT* result) {
  emptyResult(result);
  return guarded([&] { control().SelectProcessPriority(NewLevel); });
}

// Two guards are nested so that an error from the core does not skip the write-back: the inner one
// turns it into `hr`, and the stores then run as after a success. If converting an in/out text
// throws, the outer guard ends the method before any slot but the result is written.
STDMETHODIMP VekEncodeObject::Read_ID3_v1_tag(BSTR filename, LONG* Track, BSTR* Title, BSTR* Artist, BSTR* Album,
                                              BSTR* Year, LONG* Genre, BSTR* Comment, LONG* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  HRESULT hr = S_OK;
  // The outer guard catches a failed conversion of the arguments themselves.
  const HRESULT arguments = guarded([&] {
    // The core works on local copies; a missing slot counts as 0, and the copies are written back
    // only after the call.
    int32_t track = Track != nullptr ? *Track : 0;
    int32_t genre = Genre != nullptr ? *Genre : 0;
    InOutText title(Title), artist(Artist), album(Album), year(Year), comment(Comment);
    hr = guarded([&] {
      *result = control().Read_ID3_v1_tag(toUtf8(filename), track, title.text(), artist.text(), album.text(),
                                          year.text(), genre, comment.text());
    });
    // What was fetched before an error stays fetched.
    for (InOutText* text : {&title, &artist, &album, &year, &comment}) text->store();
    storeNumber(Track, track);
    storeNumber(Genre, genre);
  });
  // A conversion that threw before the inner guard ran leaves `hr` at S_OK, so the outer result
  // has to be looked at first.
  return FAILED(arguments) ? arguments : hr;
}

STDMETHODIMP VekEncodeObject::Generate_ID3v1Genre(VARIANT* result) {
  emptyResult(result);
  return guarded([&] { control().Generate_ID3v1Genre(); });
}

// The texts come in by value and nothing is written back, so one guard is enough. The result stays
// 0 when a conversion or the core throws.
STDMETHODIMP VekEncodeObject::Write_ID3_v1_tag(BSTR filename, LONG Track, BSTR Title, BSTR Artist, BSTR Album,
                                               BSTR Year, LONG Genre, BSTR Comment, LONG* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  return guarded([&] {
    *result = control().Write_ID3_v1_tag(toUtf8(filename), Track, toUtf8(Title), toUtf8(Artist), toUtf8(Album),
                                         toUtf8(Year), Genre, toUtf8(Comment));
  });
}

STDMETHODIMP VekEncodeObject::Remove_ID3V1_tag(BSTR filename, LONG* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  return guarded([&] { *result = control().Remove_ID3V1_tag(toUtf8(filename)); });
}

// Works with the two guards of Read_ID3_v1_tag; track and genre are texts here, so every in/out
// argument goes through InOutText.
STDMETHODIMP VekEncodeObject::Read_ID3_v2_tag(BSTR filename, BSTR* Track, BSTR* Title, BSTR* Artist, BSTR* Album,
                                              BSTR* Year, BSTR* Genre, BSTR* Comment, BSTR* EncodedBy, BSTR* URL,
                                              BSTR* Copyright, BSTR* OriginalArtist, BSTR* Composer, LONG* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  HRESULT hr = S_OK;
  const HRESULT arguments = guarded([&] {
    // All twelve texts are converted before the core is called, so one failed conversion leaves
    // every text slot as it was.
    InOutText track(Track), title(Title), artist(Artist), album(Album), year(Year), genre(Genre), comment(Comment),
        encodedBy(EncodedBy), url(URL), copyright(Copyright), originalArtist(OriginalArtist), composer(Composer);
    hr = guarded([&] {
      *result = control().Read_ID3_v2_tag(toUtf8(filename), track.text(), title.text(), artist.text(), album.text(),
                                          year.text(), genre.text(), comment.text(), encodedBy.text(), url.text(),
                                          copyright.text(), originalArtist.text(), composer.text());
    });
    // The list holds pointers because a list of values would store from copies made of the
    // objects.
    for (InOutText* text : {&track, &title, &artist, &album, &year, &genre, &comment, &encodedBy, &url, &copyright,
                            &originalArtist, &composer})
      text->store();
  });
  return FAILED(arguments) ? arguments : hr;
}

STDMETHODIMP VekEncodeObject::Write_ID3_v2_tag(BSTR filename, BSTR Track, BSTR Title, BSTR Artist, BSTR Album,
                                               BSTR Year, BSTR Genre, BSTR Comment, BSTR EncodedBy, BSTR URL,
                                               BSTR Copyright, BSTR OriginalArtist, BSTR Composer, LONG* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  return guarded([&] {
    *result = control().Write_ID3_v2_tag(toUtf8(filename), toUtf8(Track), toUtf8(Title), toUtf8(Artist), toUtf8(Album),
                                         toUtf8(Year), toUtf8(Genre), toUtf8(Comment), toUtf8(EncodedBy), toUtf8(URL),
                                         toUtf8(Copyright), toUtf8(OriginalArtist), toUtf8(Composer));
  });
}

// The result is set to 0 first and keeps that value if the core raises an error.
STDMETHODIMP VekEncodeObject::Remove_ID3V2_tag(BSTR filename, LONG* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  return guarded([&] { *result = control().Remove_ID3V2_tag(toUtf8(filename)); });
}

}  // namespace vek::ocx
