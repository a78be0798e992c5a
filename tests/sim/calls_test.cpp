#include "sim/common/calls.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>

namespace TORVA::test {
namespace {

using sim::Calls;

// Names that the counting's quick look could take for one another: of one size, and alike in the
// bytes that it reads first. Each is made in the same buffer, so that they also share an address.
TEST(Calls, CountsNamesThatLookAlikeApart) {
  const std::pair<std::string, std::string> alike[] = {
      {"ab", "ba"},
      {"abc", "acc"},
      {"abcde", "abxde"},
      {"FirstEig__LastEight", "FirstEig::LastEight"},
      {"FirstEightBytesAAAAAAAAAMiddle__LastEight", "FirstEightBytesAAAAAAAAAMiddle::LastEight"},
  };
  for (const auto& [one, other] : alike) {
    Calls::Reset();
    std::string buffer;
    for (const std::string* name : {&one, &other, &one, &one, &other}) {
      buffer.assign(*name);
      const sim::StandInCall call(buffer, sim::CallKind::Infallible);
    }
    EXPECT_EQ(Calls::Count(one), 3u) << one;
    EXPECT_EQ(Calls::Count(other), 2u) << other;
    EXPECT_EQ(Calls::Total(), 5u);
  }
}

}  // namespace
}  // namespace TORVA::test
