#include "form/storage/errno_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "contracts/run_time_error.h"

namespace merivand::testing {
namespace {

// The choices where the step changes the meaning of an errno, and the
// fall-backs; the other rows are the same number for every step.
TEST(ErrnoMapTest, NumbersDependOnTheStep) {
  struct Case {
    FileStep step;
    int errnoValue;
    int number;
  };
  const Case cases[] = {
      {FileStep::kOpenForReading, ENOENT, err::FileNotFound},
      {FileStep::kOpenForWriting, ENOENT, err::PathNotFound},
      {FileStep::kOpenForReading, ENOTDIR, err::PathNotFound},
      {FileStep::kOpenForWriting, ENOSPC, err::TooManyFiles},
      {FileStep::kStoring, ENOSPC, err::DiskFull},
      {FileStep::kStoring, EDQUOT, err::DiskFull},
      {FileStep::kOpenForWriting, EACCES, err::PathFileAccessError},
      {FileStep::kStoring, EPERM, err::PathFileAccessError},
      {FileStep::kOpenForWriting, EROFS, err::PermissionDenied},
      {FileStep::kOpenForReading, EBUSY, err::PermissionDenied},
      {FileStep::kOpenForReading, ENFILE, err::TooManyFiles},
      {FileStep::kReading, EIO, err::DeviceIoError},
      {FileStep::kOpenForReading, ENAMETOOLONG, err::BadFileName},
      {FileStep::kOpenForWriting, ENXIO, err::DeviceUnavailable},
      // Fall-backs for errnos the table does not name.
      {FileStep::kOpenForReading, ENOMEM, err::FileNotFound},
      {FileStep::kOpenForWriting, ENOMEM, err::PathFileAccessError},
      {FileStep::kReading, ENOMEM, err::DeviceIoError},
      {FileStep::kStoring, ENOMEM, err::DeviceIoError},
      {FileStep::kOpenForReading, ENOSPC, err::FileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.step)) + ", " + strerror(c.errnoValue));
    EXPECT_EQ(FileErrorNumber(c.step, c.errnoValue), c.number);
  }
}

}  // namespace
}  // namespace merivand::testing
