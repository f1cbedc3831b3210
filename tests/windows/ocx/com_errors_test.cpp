// Errors of the host objects as a COM caller meets them: an HRESULT in the
// control facility (0x800A0000 | number) with IErrorInfo set, which a
// late-bound call turns into DISP_E_EXCEPTION with the same number and text.
// The deployment is made to fail by squatting its paths in this test's own
// temporary folder.
#include <gtest/gtest.h>

#include "VekMP3Encode100.h"
#include "tests/windows/ocx/ocx_test_fixture.h"
#include "tests/windows/win32_test_util.h"

namespace vek::ocxtest {
namespace {

class OcxErrors : public OcxTest {};

constexpr HRESULT controlError(long number) {
  return static_cast<HRESULT>(0x800A0000u | static_cast<unsigned>(number));
}

std::string text(BSTR b) { return utf8(b); }

TEST_F(OcxErrors, ABlockedDeploymentFolderIs70ForLateAndEarlyBoundCallers) {
  // A file where the deployment folder would be made.
  wintest::writeFile(path("VekSoftware"), "squatter");
  const std::string message = "Unable to create the destination folder " + deploymentFolder();
  Control control;

  const CallResult late = control.call(L"Generate_ID3v1Genre");
  EXPECT_EQ(late.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(late.exception.scode, controlError(70));
  EXPECT_EQ(text(late.exception.bstrDescription), message);
  EXPECT_EQ(text(late.exception.bstrSource), "VekMP3Encode100.VekEncode");
  EXPECT_TRUE(control.events().events.empty()) << "the method ended where the error was raised";

  _VekEncode* early = nullptr;
  ASSERT_EQ(control.dispatch()->QueryInterface(kInterfaceIid, reinterpret_cast<void**>(&early)), S_OK);
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(early->MP3EncodePause(&result), controlError(70));
  EXPECT_EQ(V_VT(&result), VT_EMPTY);
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  ASSERT_NE(info, nullptr);
  BSTR description = nullptr, source = nullptr;
  info->GetDescription(&description);
  info->GetSource(&source);
  EXPECT_EQ(text(description), message);
  EXPECT_EQ(text(source), "VekMP3Encode100.VekEncode");
  SysFreeString(description);
  SysFreeString(source);
  info->Release();

  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(early->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(kInterfaceIid), S_OK);
  support->Release();
  early->Release();
}

TEST_F(OcxErrors, AnEngineCopyThatCannotBeDeployedFailsTheMethod) {
  // A folder where this control's engine copy would be written.
  ASSERT_TRUE(CreateDirectoryA(deploymentFolder().c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((deploymentFolder() + "zoraz3ada100s_instance-1.dll").c_str(), nullptr));
  Control control;
  const CallResult result = encode(control, wav("in.wav", 1), path("out.mp3"));
  EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
  // The copy cannot be written, so it is not the checked copy: not loaded.
  EXPECT_EQ(result.exception.scode, controlError(5007));
  EXPECT_EQ(
      text(result.exception.bstrDescription).rfind("Error loading a required dll , please contact the developer ", 0),
      0u)
      << text(result.exception.bstrDescription);
  EXPECT_EQ(loadedEngineCopies(), 0);
  pumpFor(600);
  EXPECT_TRUE(control.events().events.empty()) << "no job was started";
}

}  // namespace
}  // namespace vek::ocxtest
