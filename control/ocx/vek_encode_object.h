// The COM object of the class VekEncode: the dual interface _VekEncode over the
// control core (vek::VekEncode on the real host objects), its events through
// the connection point of __VekEncode, error info, class info, and the
// interfaces a container places it with (OleEmbedding, Persistence).
//
// Life: the object belongs to the thread (apartment) that created it. Its
// last Release ends the control: a running job is cancelled and waited for,
// the engine copy unloaded and the poll timer's window destroyed, on that
// thread, and no sink is called from then on. A last Release inside an
// event handler takes effect when that event is over.
#pragma once

#include <vek/VekEncode.h>
#include <memory>

#include "control/ocx/connection_point.h"
#include "control/ocx/embedding.h"
#include "control/ocx/event_sink.h"
#include "control/ocx/generated_idl.h"
#include "control/ocx/persistence.h"

namespace vek::ocx {

class VekEncodeObject final : public _VekEncode,
                              public ISupportErrorInfo,
                              public IProvideClassInfo2,
                              public IConnectionPointContainer,
                              public OleEmbedding,
                              public Persistence,
                              private EventScopes {
 public:
  // A new object's interface `iid`, or an error.
  static HRESULT create(REFIID iid, void** out) noexcept;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch, from the type library
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                      UINT* badArgument) override;

  // _VekEncode
  STDMETHODIMP MP3EncodePause(VARIANT* result) override;
  STDMETHODIMP MP3EncodeResume(VARIANT* result) override;
  STDMETHODIMP MP3EncodeCancel(VARIANT* result) override;
  STDMETHODIMP MP3Encode(BSTR Inputfile, BSTR OutPutFile, LONG Bitrate, BSTR StereoMode, BSTR MP3Quality, LONG VBR,
                         LONG VBRMaxBitrate, VARIANT* result) override;
  STDMETHODIMP About(VARIANT* result) override;
  STDMETHODIMP ControlName(BSTR* result) override;
  STDMETHODIMP SelectProcessPriority(LONG NewLevel, VARIANT* result) override;
  STDMETHODIMP Read_ID3_v1_tag(BSTR filename, LONG* Track, BSTR* Title, BSTR* Artist, BSTR* Album, BSTR* Year,
                               LONG* Genre, BSTR* Comment, LONG* result) override;
  STDMETHODIMP Generate_ID3v1Genre(VARIANT* result) override;
  STDMETHODIMP Write_ID3_v1_tag(BSTR filename, LONG Track, BSTR Title, BSTR Artist, BSTR Album, BSTR Year, LONG Genre,
                                BSTR Comment, LONG* result) override;
  STDMETHODIMP Remove_ID3V1_tag(BSTR filename, LONG* result) override;
  STDMETHODIMP Read_ID3_v2_tag(BSTR filename, BSTR* Track, BSTR* Title, BSTR* Artist, BSTR* Album, BSTR* Year,
                               BSTR* Genre, BSTR* Comment, BSTR* EncodedBy, BSTR* URL, BSTR* Copyright,
                               BSTR* OriginalArtist, BSTR* Composer, LONG* result) override;
  STDMETHODIMP Write_ID3_v2_tag(BSTR filename, BSTR Track, BSTR Title, BSTR Artist, BSTR Album, BSTR Year, BSTR Genre,
                                BSTR Comment, BSTR EncodedBy, BSTR URL, BSTR Copyright, BSTR OriginalArtist,
                                BSTR Composer, LONG* result) override;
  STDMETHODIMP Remove_ID3V2_tag(BSTR filename, LONG* result) override;

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

  // IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 private:
  VekEncodeObject();
  ~VekEncodeObject();
  HRESULT init();
  void eventStarted() override { ++eventsInProgress_; }
  void eventEnded() override;
  // The end of the control (see above), then of the object.
  void destroy();
  VekEncode& control() { return *control_; }

  LONG references_ = 1;
  int eventsInProgress_ = 0;
  bool released_ = false;
  ITypeInfo* interfaceInfo_ = nullptr;
  ITypeInfo* classInfo_ = nullptr;
  ConnectionPoint events_;
  ComEventSink sink_;
  std::unique_ptr<VekEncode> control_;
};

}  // namespace vek::ocx
