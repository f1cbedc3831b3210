// The control core's events raised as the COM events of __VekEncode through
// the connection point. Each sink gets its own copies of the arguments, by
// reference (VT_BYREF); what a handler writes into them is ignored.
#pragma once

#include <vek/VekEncode.h>

#include "control/ocx/connection_point.h"

namespace vek::ocx {

class ComEventSink final : public VekEncodeEvents {
 public:
  explicit ComEventSink(ConnectionPoint& point) : point_(point) {}

  void ErrorCode(int32_t& ErrorNumber, std::string& ErrorDescription) override;
  void Finished() override;
  void Progress(int32_t& ProgressAsLong) override;
  void ID3v1GenreList(bool& ClearFlag, std::string& Genre) override;

 private:
  ConnectionPoint& point_;
};

}  // namespace vek::ocx
