// The control's registration as regsvr32 leaves it (keys read with the
// registry functions) and its type library loaded by LIBID and read back
// through ITypeLib/ITypeInfo. Unregistered.* runs after regsvr32 /u.
#include <windows.h>

#include <gtest/gtest.h>
#include <oleauto.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the registration from both sides: the registry keys against fixed values, and the type
// library against a text listing of its methods and events. The library is found through its
// registered id, then each function description is turned into one line, so a changed slot, id,
// flag, type or name shows up as a differing string. The ids stand here as strings for registry
// paths and as GUIDs for COM calls, and the two forms must agree. The Registered tests need the
// control registered and the Unregistered test needs it removed, so they cannot pass in the same
// state.
constexpr const wchar_t* kClsid = L"{24A10FE7-527B-436D-99D1-90C374982725}";
constexpr const wchar_t* kLibid = L"{FDB5E6B9-D653-46DC-8101-EBA1A54E3BFF}";
// {FDB5E6B9-D653-46DC-8101-EBA1A54E3BFF}
constexpr GUID kLibraryId = {0xfdb5e6b9, 0xd653, 0x46dc, {0x81, 0x01, 0xeb, 0xa1, 0xa5, 0x4e, 0x3b, 0xff}};
// {DF1177A6-0B47-4989-B95D-495B1328B212}
constexpr GUID kInterfaceIid = {0xdf1177a6, 0x0b47, 0x4989, {0xb9, 0x5d, 0x49, 0x5b, 0x13, 0x28, 0xb2, 0x12}};
// {1FE6C5BD-72A0-499E-91E1-7FE2C8BA7F4E}
constexpr GUID kEventsIid = {0x1fe6c5bd, 0x72a0, 0x499e, {0x91, 0xe1, 0x7f, 0xe2, 0xc8, 0xba, 0x7f, 0x4e}};
// {24A10FE7-527B-436D-99D1-90C374982725}
constexpr GUID kClassId = {0x24a10fe7, 0x527b, 0x436d, {0x99, 0xd1, 0x90, 0xc3, 0x74, 0x98, 0x27, 0x25}};

// The default (or named) string value of HKEY_CLASSES_ROOT\path; nullopt
// when the key or value is missing.
std::optional<std::wstring> classesValue(const std::wstring& path, const wchar_t* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t buffer[1024] = {};
  // One character is held back: registry strings may be stored without their terminating null, and
  // the zeroed buffer then still ends the text. A value too long for the rest makes the query fail
  // and gives nullopt.
  DWORD bytes = sizeof buffer - sizeof(wchar_t);
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::wstring(buffer);
}

// Asks only whether the key opens, so a key without a default value still counts as present, where
// classesValue would give nullopt.
bool classesKeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Converts each wide character to one char, so only ASCII text comes through unchanged. Registry
// values are therefore compared in their wide form, and this one serves messages and type library
// names.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The control as the tests register it: unpacked from the developers' zip
// into vek-ocx\ beside this program.
std::wstring modulePath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"vek-ocx\\zoraz3ada100s.ocx";
}

TEST(Registered, ClassKeysNameTheModuleAndItsIdentity) {
  const std::wstring clsid = std::wstring(L"CLSID\\") + kClsid;
  struct Key {
    std::wstring path;
    const wchar_t* name;
    std::wstring value;
  };
  // The entries lead both ways, from the class id to its ProgIDs and from each ProgID back to the
  // class id. CurVer ties the version-independent name to the numbered one. A null name means the
  // key's default value.
  const std::vector<Key> keys = {
      {clsid + L"\\InprocServer32", nullptr, modulePath()},
      {clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
      {clsid + L"\\ProgID", nullptr, L"VekMP3Encode100.VekEncode.1"},
      {clsid + L"\\VersionIndependentProgID", nullptr, L"VekMP3Encode100.VekEncode"},
      {clsid + L"\\TypeLib", nullptr, kLibid},
      {clsid + L"\\Version", nullptr, L"1.0"},
      {clsid + L"\\Control", nullptr, L""},
      {L"VekMP3Encode100.VekEncode\\CLSID", nullptr, kClsid},
      {L"VekMP3Encode100.VekEncode\\CurVer", nullptr, L"VekMP3Encode100.VekEncode.1"},
      {L"VekMP3Encode100.VekEncode.1\\CLSID", nullptr, kClsid},
  };
  for (const Key& key : keys) {
    const auto value = classesValue(key.path, key.name);
    // Stops the test here, because the value is dereferenced below.
    ASSERT_TRUE(value.has_value()) << narrow(key.path);
    // Registry paths are compared as Windows does, without letter case.
    EXPECT_EQ(_wcsicmp(value->c_str(), key.value.c_str()), 0) << narrow(key.path) << " = " << narrow(*value);
  }
  // The subkey 1 is the content aspect (DVASPECT_CONTENT). Its value is a decimal string of
  // OLEMISC bits, which are tested one by one so that further bits do not fail the test.
  const auto misc = classesValue(clsid + L"\\MiscStatus\\1");
  ASSERT_TRUE(misc.has_value());
  const unsigned long status = std::stoul(*misc);
  EXPECT_NE(status & OLEMISC_INVISIBLEATRUNTIME, 0u);
  EXPECT_NE(status & OLEMISC_SETCLIENTSITEFIRST, 0u);
  EXPECT_NE(status & OLEMISC_ACTIVATEWHENVISIBLE, 0u);
  // COM itself finds the class by ProgID.
  CLSID found{};
  ASSERT_EQ(CLSIDFromProgID(L"VekMP3Encode100.VekEncode", &found), S_OK);
  EXPECT_TRUE(IsEqualCLSID(found, kClassId));
}

// Follows pointers by recursion: VT_PTR to VT_BSTR gives "BSTR*". A type outside the list appears
// by its number, so VT_R8 would read "vt5" and fail the comparison visibly.
std::string typeName(ITypeInfo* info, const TYPEDESC& type) {
  switch (type.vt) {
    case VT_PTR: return typeName(info, *type.lptdesc) + "*";
    case VT_I4: return "long";
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_HRESULT: return "HRESULT";
    case VT_VOID: return "void";
    default: return "vt" + std::to_string(type.vt);
  }
}

// Joins the flags in a fixed order: in with out gives "[in,out]", out with retval gives
// "[out,retval]". The retval part brings its own comma, since it is expected to follow out.
std::string flagsOf(USHORT flags) {
  std::string out;
  if (flags & PARAMFLAG_FIN) out += "in";
  if (flags & PARAMFLAG_FOUT) out += out.empty() ? "out" : ",out";
  if (flags & PARAMFLAG_FRETVAL) out += ",retval";
  return "[" + out + "]";
}

// One line per function: its vtable slot (or for a dispinterface its place,
// from 1), DISPID, name and each parameter as "[flags] type name".
std::vector<std::string> readBack(ITypeInfo* info, bool dispinterface) {
  TYPEATTR* attributes = nullptr;
  EXPECT_EQ(info->GetTypeAttr(&attributes), S_OK);
  const WORD count = attributes->cFuncs;
  // The count is copied out first, because the attributes must not be read once they are released.
  info->ReleaseTypeAttr(attributes);
  std::vector<std::string> lines;
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* function = nullptr;
    EXPECT_EQ(info->GetFuncDesc(i, &function), S_OK);
    // Receives the function's name and then its parameters' names. The longest methods expected
    // below have 14 parameters, so 15 of the 32 places are used.
    BSTR names[32] = {};
    UINT named = 0;
    info->GetNames(function->memid, names, 32, &named);
    // The IUnknown and IDispatch members of a dual interface have ids from 0x60000000 up, and the
    // standard DISPIDs are negative. The control's own members count from 1, so neither test drops
    // them.
    const bool inherited = function->memid >= 0x60000000 || function->memid < 0;
    if (!inherited) {
      std::ostringstream line;
      // An event's place is counted from the lines already kept, so skipped members leave no gap.
      // A slot is the byte offset oVft divided by the pointer size, which makes the text the same
      // in 32 and 64 bits: 28 / 4 and 56 / 8 are both 7, the first slot after the three IUnknown
      // and four IDispatch methods.
      if (dispinterface)
        line << "event " << lines.size() + 1;
      else
        line << "slot " << function->oVft / static_cast<int>(sizeof(void*));
      line << " id " << function->memid << " " << typeName(info, function->elemdescFunc.tdesc) << " "
           << narrow(names[0]) << "(";
      for (SHORT p = 0; p < function->cParams; ++p) {
        const ELEMDESC& param = function->lprgelemdescParam[p];
        // names[0] is the function itself, so parameter p has its name at p + 1. A parameter the
        // library gives no name shows as "?".
        const std::string name = static_cast<UINT>(p + 1) < named ? narrow(names[p + 1]) : "?";
        line << (p ? ", " : "") << flagsOf(param.paramdesc.wParamFlags) << " " << typeName(info, param.tdesc) << " "
             << name;
      }
      line << ")";
      lines.push_back(line.str());
    }
    // Outside the branch above, because the names of skipped members were allocated too.
    for (UINT n = 0; n < named; ++n) SysFreeString(names[n]);
    info->ReleaseFuncDesc(function);
  }
  return lines;
}

// The interface's own description (TKIND_INTERFACE, the vtable slots) of a dual interface.
ITypeInfo* vtableInfo(ITypeLib* library) {
  ITypeInfo* dispatch = nullptr;
  EXPECT_EQ(library->GetTypeInfoOfGuid(kInterfaceIid, &dispatch), S_OK);
  HREFTYPE handle = 0;
  ITypeInfo* vtable = nullptr;
  // Looked up by its IID, a dual interface is described as a dispinterface; the index -1 leads to
  // its vtable description. If a step fails the result stays null, which the caller asserts on.
  if (dispatch != nullptr && SUCCEEDED(dispatch->GetRefTypeOfImplType(-1, &handle)))
    dispatch->GetRefTypeInfo(handle, &vtable);
  // The returned description holds its own reference, which the caller releases.
  if (dispatch != nullptr) dispatch->Release();
  return vtable;
}

TEST(Registered, TypeLibraryLoadsByItsIdAndShowsTheMethodsAndEvents) {
  // S_OK is demanded exactly: S_FALSE would mean that COM was already initialized on this thread.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  ITypeLib* library = nullptr;
  // Finds the file through the registry by id and version 1.0, so this checks the TypeLib keys as
  // well as the library.
  ASSERT_EQ(LoadRegTypeLib(kLibraryId, 1, 0, 0, &library), S_OK);
  BSTR name = nullptr;
  // The member id -1 asks for the name of the library itself.
  library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
  EXPECT_EQ(narrow(name), "VekMP3Encode100");
  SysFreeString(name);

  ITypeInfo* methods = vtableInfo(library);
  ASSERT_NE(methods, nullptr);
  // Early-bound callers depend on the slot and late-bound ones on the id, so both are fixed here.
  // Each id is the slot less 6, as in slot 20 with id 14; a method inserted in between would shift
  // all those after it.
  const std::vector<std::string> expected = {
      "slot 7 id 1 HRESULT MP3EncodePause([out,retval] VARIANT* result)",
      "slot 8 id 2 HRESULT MP3EncodeResume([out,retval] VARIANT* result)",
      "slot 9 id 3 HRESULT MP3EncodeCancel([out,retval] VARIANT* result)",
      "slot 10 id 4 HRESULT MP3Encode([in] BSTR Inputfile, [in] BSTR OutPutFile, [in] long Bitrate, [in] BSTR "
      "StereoMode, [in] BSTR MP3Quality, [in] long VBR, [in] long VBRMaxBitrate, [out,retval] VARIANT* result)",
      "slot 11 id 5 HRESULT About([out,retval] VARIANT* result)",
      "slot 12 id 6 HRESULT ControlName([out,retval] BSTR* result)",
      "slot 13 id 7 HRESULT SelectProcessPriority([in] long NewLevel, [out,retval] VARIANT* result)",
      "slot 14 id 8 HRESULT Read_ID3_v1_tag([in] BSTR filename, [in,out] long* Track, [in,out] BSTR* Title, "
      "[in,out] BSTR* Artist, [in,out] BSTR* Album, [in,out] BSTR* Year, [in,out] long* Genre, [in,out] BSTR* "
      "Comment, [out,retval] long* result)",
      "slot 15 id 9 HRESULT Generate_ID3v1Genre([out,retval] VARIANT* result)",
      "slot 16 id 10 HRESULT Write_ID3_v1_tag([in] BSTR filename, [in] long Track, [in] BSTR Title, [in] BSTR "
      "Artist, [in] BSTR Album, [in] BSTR Year, [in] long Genre, [in] BSTR Comment, [out,retval] long* result)",
      "slot 17 id 11 HRESULT Remove_ID3V1_tag([in] BSTR filename, [out,retval] long* result)",
      "slot 18 id 12 HRESULT Read_ID3_v2_tag([in] BSTR filename, [in,out] BSTR* Track, [in,out] BSTR* Title, "
      "[in,out] BSTR* Artist, [in,out] BSTR* Album, [in,out] BSTR* Year, [in,out] BSTR* Genre, [in,out] BSTR* "
      "Comment, [in,out] BSTR* EncodedBy, [in,out] BSTR* URL, [in,out] BSTR* Copyright, [in,out] BSTR* "
      "OriginalArtist, [in,out] BSTR* Composer, [out,retval] long* result)",
      "slot 19 id 13 HRESULT Write_ID3_v2_tag([in] BSTR filename, [in] BSTR Track, [in] BSTR Title, [in] BSTR "
      "Artist, [in] BSTR Album, [in] BSTR Year, [in] BSTR Genre, [in] BSTR Comment, [in] BSTR EncodedBy, [in] BSTR "
      "URL, [in] BSTR Copyright, [in] BSTR OriginalArtist, [in] BSTR Composer, [out,retval] long* result)",
      "slot 20 id 14 HRESULT Remove_ID3V2_tag([in] BSTR filename, [out,retval] long* result)",
  };
  const std::vector<std::string> shown = readBack(methods, false);
  methods->Release();

  ITypeInfo* events = nullptr;
  ASSERT_EQ(library->GetTypeInfoOfGuid(kEventsIid, &events), S_OK);
  // The ids are what an event sink receives: waitForEnd in the fixture looks for 2 and 3 by
  // number.
  const std::vector<std::string> expectedEvents = {
      "event 1 id 1 void ErrorCode([in,out] long* ErrorNumber, [in,out] BSTR* ErrorDescription)",
      "event 2 id 2 void Finished()",
      "event 3 id 3 void Progress([in,out] long* ProgressAsLong)",
      "event 4 id 4 void ID3v1GenreList([in,out] VARIANT_BOOL* ClearFlag, [in,out] BSTR* Genre)",
  };
  const std::vector<std::string> shownEvents = readBack(events, true);
  events->Release();

  ITypeInfo* coclass = nullptr;
  ASSERT_EQ(library->GetTypeInfoOfGuid(kClassId, &coclass), S_OK);
  TYPEATTR* attributes = nullptr;
  coclass->GetTypeAttr(&attributes);
  EXPECT_NE(attributes->wTypeFlags & TYPEFLAG_FCONTROL, 0) << "the class is a [control]";
  // One is the method interface, the other the event interface read at index 1 below.
  EXPECT_EQ(attributes->cImplTypes, 2);
  coclass->ReleaseTypeAttr(attributes);
  INT flags = 0;
  // The flags are compared as a whole, so a further flag would fail too. Hosts use the default
  // source to find which events to connect to.
  EXPECT_EQ(coclass->GetImplTypeFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE) << "__VekEncode is the default source";
  coclass->Release();
  library->Release();

  // Printed before the comparison, so the listing is in the log whether or not it matches.
  std::cout << "Type library VekMP3Encode100 1.0, read back:\n_VekEncode (dual):\n";
  for (const std::string& line : shown) std::cout << "  " << line << "\n";
  std::cout << "__VekEncode (source dispinterface):\n";
  for (const std::string& line : shownEvents) std::cout << "  " << line << "\n";
  // An EXPECT, so that a mismatch still lets CoUninitialize run.
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(shownEvents, expectedEvents);
  CoUninitialize();
}

// Run by unregister_and_check.sh after regsvr32 /u.
TEST(Unregistered, NoKeyOfTheControlIsLeft) {
  // The class, both ProgIDs and the type library are separate trees, so each is checked for
  // itself.
  EXPECT_FALSE(classesKeyExists(std::wstring(L"CLSID\\") + kClsid));
  EXPECT_FALSE(classesKeyExists(L"VekMP3Encode100.VekEncode"));
  EXPECT_FALSE(classesKeyExists(L"VekMP3Encode100.VekEncode.1"));
  EXPECT_FALSE(classesKeyExists(std::wstring(L"TypeLib\\") + kLibid));
  ITypeLib* library = nullptr;
  EXPECT_NE(LoadRegTypeLib(kLibraryId, 1, 0, 0, &library), S_OK);
  // Holds a reference only if the load succeeded against expectation.
  if (library != nullptr) library->Release();
}

}  // namespace
