// The control as a container and COM see it apart from its methods: the
// module's own class factory and unload rule, the fixed extent, the design
// image that only design time shows, persistence that saves nothing, the
// class info and the connection point's bookkeeping.
#include <gtest/gtest.h>

#include <vector>

#include "tests/windows/ocx/com_client.h"

namespace vek::ocxtest {
namespace {

// Exercises the control through the standard OLE interfaces of a container, apart from its
// encoding. The tests before the last one create a Control inside the fixture's OLE session, get
// an interface through query, and give back every reference they were handed. AmbientSite and
// pixelsDrawn work as a pair: the site answers which mode the control is in, and the bitmap shows
// whether it painted. The last test goes round Control and the registry, loads the module itself
// and follows its unload answer as objects and locks come and go.
template <typename T>
T* query(IUnknown* object, REFIID iid) {
  T* out = nullptr;
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
  // After a failure the result may be null, so callers check it before use; on success they own
  // one reference.
  EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
  return out;
}

// A client site that answers the ambient UserMode.
class AmbientSite : public IOleClientSite, public IDispatch {
 public:
  explicit AmbientSite(bool userMode) : userMode_(userMode) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    // Both bases derive from IUnknown, so the cast has to name one. IUnknown is answered with the
    // IOleClientSite base each time, which keeps the object's COM identity stable.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
      *out = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, IID_IDispatch))
      *out = static_cast<IDispatch*>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    return S_OK;  // lives on the test's stack
  }
  // The counts are constants because no reference keeps a stack object alive. The control must
  // therefore let go of the site before the test returns.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // UserMode is the one ambient property known here; other ids are answered as missing members.
    if (id != DISPID_AMBIENT_USERMODE) return DISP_E_MEMBERNOTFOUND;
    V_VT(result) = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the C++ bool is translated instead of assigned.
    V_BOOL(result) = userMode_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  bool userMode_;
};

// How many pixels of a white 40 x 40 bitmap IViewObject::Draw changed.
int pixelsDrawn(IViewObject2* view) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC because a fresh memory DC holds a monochrome bitmap, and a bitmap
  // compatible with that would have no colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 40);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 40, 40};
  // A new bitmap has no defined contents; the white fill is the baseline for the count below.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECTL bounds{0, 0, 40, 40};
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0), S_OK);
  int changed = 0;
  // Looks at 1600 pixels. Anything the control paints in pure white goes uncounted.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (GetPixel(dc, x, y) != RGB(255, 255, 255)) ++changed;
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return changed;
}

class OcxEmbedding : public ::testing::Test {
 protected:
  // Built before the test body and destroyed after it, so a Control local to a test is released
  // while OLE is still initialized.
  OleSession ole_;
};

TEST_F(OcxEmbedding, TheExtentStaysA550TwipSquareWhateverIsAsked) {
  Control control;
  IOleObject* object = query<IOleObject>(control.dispatch(), IID_IOleObject);
  ASSERT_NE(object, nullptr);
  // Extents are in hundredths of a millimetre, 2540 to the inch, and twips are 1440 to the inch:
  // 550 * 2540 / 1440 = 970.1, hence 970.
  for (SIZEL asked : {SIZEL{2000, 500}, SIZEL{1, 1}, SIZEL{970, 970}}) {
    // A size that is not taken over still gets S_OK; only reading the extent back shows what
    // applies.
    EXPECT_EQ(object->SetExtent(DVASPECT_CONTENT, &asked), S_OK);
    SIZEL size{};
    ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(size.cx, 970);
    EXPECT_EQ(size.cy, 970);
  }
  DWORD status = 0;
  ASSERT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_NE(status & OLEMISC_INVISIBLEATRUNTIME, 0u);
  object->Release();
}

TEST_F(OcxEmbedding, TheSquareIsDrawnAtDesignTimeOnly) {
  Control control;
  IOleObject* object = query<IOleObject>(control.dispatch(), IID_IOleObject);
  IViewObject2* view = query<IViewObject2>(control.dispatch(), IID_IViewObject2);
  ASSERT_TRUE(object && view);
  AmbientSite design(false), run(true);
  ASSERT_EQ(object->SetClientSite(&design), S_OK);
  // Over 100 of 1600 pixels proves a visible image without fixing its exact look.
  EXPECT_GT(pixelsDrawn(view), 100) << "design time shows the image";
  ASSERT_EQ(object->SetClientSite(&run), S_OK);
  EXPECT_EQ(pixelsDrawn(view), 0) << "run time draws nothing";
  // The container says the mode changed: the control asks again.
  ASSERT_EQ(object->SetClientSite(&design), S_OK);
  IOleControl* ole = query<IOleControl>(control.dispatch(), IID_IOleControl);
  ASSERT_NE(ole, nullptr);
  // The notification names the property but carries no value; the value has to come from the
  // site's Invoke.
  EXPECT_EQ(ole->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE), S_OK);
  EXPECT_GT(pixelsDrawn(view), 100);
  EXPECT_EQ(object->Close(OLECLOSE_NOSAVE), S_OK);
  // The sites were declared after the Control and so are destroyed before it. Without this call
  // the control would be left with a pointer to a dead site.
  EXPECT_EQ(object->SetClientSite(nullptr), S_OK);
  ole->Release();
  view->Release();
  object->Release();
}

TEST_F(OcxEmbedding, SavingWritesNothingAndLoadingReadsNothing) {
  Control control;
  IPersistStreamInit* persist = query<IPersistStreamInit>(control.dispatch(), IID_IPersistStreamInit);
  ASSERT_NE(persist, nullptr);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kClassId));
  EXPECT_EQ(persist->InitNew(), S_OK);
  // S_FALSE means "not dirty" and is itself a success code, so the exact value is compared.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  IStream* stream = nullptr;
  // TRUE hands the memory to the stream, which frees it on its last Release.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
  STATSTG stat{};
  // Without a name in the result there is no string to free.
  stream->Stat(&stat, STATFLAG_NONAME);
  EXPECT_EQ(stat.cbSize.QuadPart, 0u);
  EXPECT_EQ(persist->Load(stream), S_OK);
  stream->Release();
  persist->Release();
  // These two interfaces need only be offered; none of their methods is called.
  for (REFIID iid : {IID_IPersistPropertyBag, IID_IPersistStorage}) {
    IUnknown* other = query<IUnknown>(control.dispatch(), iid);
    ASSERT_NE(other, nullptr);
    other->Release();
  }
}

TEST_F(OcxEmbedding, ClassInfoAndTheConnectionPointAreThoseOfTheEvents) {
  Control control;
  IProvideClassInfo2* info = query<IProvideClassInfo2>(control.dispatch(), IID_IProvideClassInfo2);
  ASSERT_NE(info, nullptr);
  GUID source{};
  ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
  EXPECT_TRUE(IsEqualGUID(source, kEventsIid));
  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(info->GetClassInfo(&coclass), S_OK);
  TYPEATTR* attributes = nullptr;
  coclass->GetTypeAttr(&attributes);
  EXPECT_TRUE(IsEqualGUID(attributes->guid, kClassId));
  // The attributes belong to the type info and go back to it before it is released.
  coclass->ReleaseTypeAttr(attributes);
  coclass->Release();
  info->Release();

  IConnectionPointContainer* container =
      query<IConnectionPointContainer>(control.dispatch(), IID_IConnectionPointContainer);
  ASSERT_NE(container, nullptr);
  IEnumConnectionPoints* points = nullptr;
  ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* found[2] = {};
  ULONG fetched = 0;
  // Asks for two where one is expected: S_FALSE with one fetched proves in a single call that
  // there is no second.
  EXPECT_EQ(points->Next(2, found, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  IID iid{};
  found[0]->GetConnectionInterface(&iid);
  EXPECT_TRUE(IsEqualIID(iid, kEventsIid));
  points->Release();
  IConnectionPoint* none = nullptr;
  // The events are a dispatch interface, yet plain IDispatch does not find their connection point.
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);

  // The Control's own recorder is connected; a second sink joins and leaves.
  EventRecorder* second = EventRecorder::create();
  DWORD cookie = 0;
  ASSERT_EQ(found[0]->Advise(second, &cookie), S_OK);
  IEnumConnections* connections = nullptr;
  ASSERT_EQ(found[0]->EnumConnections(&connections), S_OK);
  // Room for three, so that an unexpected extra connection would show in the count.
  CONNECTDATA data[3] = {};
  connections->Next(3, data, &fetched);
  EXPECT_EQ(fetched, 2u);
  // Each entry came with a reference that the caller must release.
  for (ULONG i = 0; i < fetched; ++i) data[i].pUnk->Release();
  connections->Release();
  // Both sinks hear an event; after Unadvise only the first does.
  control.call(L"SelectProcessPriority", [] {
    // Arg can be moved but not copied, and a braced list would copy, so the vector is filled in
    // place.
    std::vector<Arg> a;
    a.emplace_back(9);
    return a;
  }());
  // Level 9 is invalid and its error event is raised during the call, so no message loop is
  // needed.
  EXPECT_EQ(second->events.size(), 1u);
  EXPECT_EQ(found[0]->Unadvise(cookie), S_OK);
  // The cookie is spent after the first Unadvise.
  EXPECT_EQ(found[0]->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  control.call(L"SelectProcessPriority", [] {
    std::vector<Arg> a;
    a.emplace_back(9);
    return a;
  }());
  EXPECT_EQ(second->events.size(), 1u);
  // One event from each of the two calls.
  EXPECT_EQ(control.events().events.size(), 2u);
  second->Release();
  found[0]->Release();
  container->Release();
}

// The module loaded directly, without registration: its class factory and
// DllCanUnloadNow counting objects and locks.
TEST_F(OcxEmbedding, TheModuleCanUnloadOnlyWithoutObjectsAndLocks) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  path = path.substr(0, path.find_last_of(L'\\') + 1) + L"zoraz3ada100s.ocx";
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  using CanUnloadNow = HRESULT(WINAPI*)();
  auto getClassObject =
      reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  auto canUnloadNow =
      reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
  ASSERT_TRUE(getClassObject && canUnloadNow);
  IClassFactory* factory = nullptr;
  // An interface id serves here as a class id that the module does not have.
  EXPECT_EQ(getClassObject(IID_IDispatch, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(getClassObject(kClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // Holding a class factory alone does not keep the module loaded.
  EXPECT_EQ(canUnloadNow(), S_OK);
  IDispatch* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  object->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
  // A lock holds the module even with no object alive.
  factory->LockServer(TRUE);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(canUnloadNow(), S_OK);
  // Any non-null outer asks for aggregation, so the factory itself will do. IID_IUnknown is the
  // interface COM demands for such a request, which leaves aggregation as the reason for the
  // refusal.
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&object)), CLASS_E_NOAGGREGATION);
  // The factory's code lives in the module, so it is released before the module is freed.
  factory->Release();
  FreeLibrary(module);
}

}  // namespace
}  // namespace vek::ocxtest
