// vek::VekEncode: the control on the real host objects of this module.
#include <vek/VekEncode.h>

#include "control/encode_control.h"
#include "control/host_link.h"
#include "platform/path_map.h"

namespace vek {

struct VekEncode::Impl {
  explicit Impl(VekEncodeEvents* events) : control(std::make_unique<control::HostLink>(), events) {}
  control::EncodeControl control;
};

VekEncode::VekEncode(VekEncodeEvents* events) : impl_(std::make_unique<Impl>(events)) {}
VekEncode::~VekEncode() = default;

void VekEncode::MP3EncodePause() { impl_->control.MP3EncodePause(); }
void VekEncode::MP3EncodeResume() { impl_->control.MP3EncodeResume(); }
void VekEncode::MP3EncodeCancel() { impl_->control.MP3EncodeCancel(); }

void VekEncode::MP3Encode(const std::string& Inputfile, const std::string& OutPutFile, int32_t Bitrate,
                          const std::string& StereoMode, const std::string& MP3Quality, int32_t VBR,
                          int32_t VBRMaxBitrate) {
  impl_->control.MP3Encode(Inputfile, OutPutFile, Bitrate, StereoMode, MP3Quality, VBR, VBRMaxBitrate);
}

void VekEncode::About() { impl_->control.About(); }
std::string VekEncode::ControlName() { return impl_->control.ControlName(); }
void VekEncode::SelectProcessPriority(int32_t NewLevel) { impl_->control.SelectProcessPriority(NewLevel); }

int32_t VekEncode::Read_ID3_v1_tag(const std::string& filename, int32_t& Track, std::string& Title,
                                   std::string& Artist, std::string& Album, std::string& Year, int32_t& Genre,
                                   std::string& Comment) {
  return impl_->control.Read_ID3_v1_tag(filename, Track, Title, Artist, Album, Year, Genre, Comment);
}

void VekEncode::Generate_ID3v1Genre() { impl_->control.Generate_ID3v1Genre(); }

int32_t VekEncode::Write_ID3_v1_tag(const std::string& filename, int32_t Track, const std::string& Title,
                                    const std::string& Artist, const std::string& Album, const std::string& Year,
                                    int32_t Genre, const std::string& Comment) {
  return impl_->control.Write_ID3_v1_tag(filename, Track, Title, Artist, Album, Year, Genre, Comment);
}

int32_t VekEncode::Remove_ID3V1_tag(const std::string& filename) { return impl_->control.Remove_ID3V1_tag(filename); }

int32_t VekEncode::Read_ID3_v2_tag(const std::string& filename, std::string& Track, std::string& Title,
                                   std::string& Artist, std::string& Album, std::string& Year, std::string& Genre,
                                   std::string& Comment, std::string& EncodedBy, std::string& URL,
                                   std::string& Copyright, std::string& OriginalArtist, std::string& Composer) {
  return impl_->control.Read_ID3_v2_tag(filename, Track, Title, Artist, Album, Year, Genre, Comment, EncodedBy, URL,
                                        Copyright, OriginalArtist, Composer);
}

int32_t VekEncode::Write_ID3_v2_tag(const std::string& filename, const std::string& Track, const std::string& Title,
                                    const std::string& Artist, const std::string& Album, const std::string& Year,
                                    const std::string& Genre, const std::string& Comment,
                                    const std::string& EncodedBy, const std::string& URL,
                                    const std::string& Copyright, const std::string& OriginalArtist,
                                    const std::string& Composer) {
  return impl_->control.Write_ID3_v2_tag(filename, Track, Title, Artist, Album, Year, Genre, Comment, EncodedBy, URL,
                                         Copyright, OriginalArtist, Composer);
}

int32_t VekEncode::Remove_ID3V2_tag(const std::string& filename) { return impl_->control.Remove_ID3V2_tag(filename); }

std::string toWindowsPath(const std::string& posixPath) { return platform::toWindowsPath(posixPath).value_or(""); }

}  // namespace vek
