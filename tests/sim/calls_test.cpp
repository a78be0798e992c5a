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

// Every name of up to 40 bytes against each name that differs from it in one byte, wherever that
// byte lies, one after the other from the same buffer and from a copy elsewhere.
TEST(Calls, CountsNamesApartWhereverTheyDiffer) {
  for (size_t size = 1; size <= 40; ++size) {
    for (size_t at = 0; at < size; ++at) {
      const std::string one(size, 'a');
      const std::string other = std::string(one).replace(at, 1, "b");
      Calls::Reset();
      std::string buffer;
      for (const std::string* name : {&one, &other, &one, &other, &one}) {
        buffer.assign(*name);
        const sim::StandInCall call(buffer, sim::CallKind::Infallible);
        const std::string elsewhere = *name;
        const sim::StandInCall again(elsewhere, sim::CallKind::Infallible);
      }
      ASSERT_EQ(Calls::Count(one), 6u) << size << " " << at;
      ASSERT_EQ(Calls::Count(other), 4u) << size << " " << at;
    }
  }
  Calls::Reset();
  const sim::StandInCall empty("", sim::CallKind::Infallible);
  EXPECT_EQ(Calls::Count(""), 1u);
  EXPECT_EQ(Calls::Count("a"), 0u);
  EXPECT_EQ(Calls::Total(), 1u);
}

}  // namespace
}  // namespace TORVA::test
