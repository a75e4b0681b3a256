// The stored message header as the scan builds it, and the numbers of stored message names.
#include "echomail/stored_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace echo {
namespace {

TEST(BuildStoredHeader, LaysOutTheFieldsNulPaddedAndLittleEndian) {
  StoredMessageFields fields;
  // Longer than the 36-byte field on purpose: 35 characters are kept so that the last byte stays
  // NUL.
  fields.fromName = std::string(40, 'F');
  fields.toName = "All";
  fields.subject = "Hi";
  fields.dateText = "05 Dec 94  03:07:09";
  fields.origNode = 0x0102;
  fields.origNet = 0x0304;
  StoredMessageHeader header = BuildStoredHeader(fields);
  // The header is compared as raw bytes, so a moved field, padding between members or a changed
  // byte order fails the test.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&header);

  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 36), std::string(35, 'F') + '\0');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 36, 36), "All" + std::string(33, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 72, 72), "Hi" + std::string(70, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 144, 20), std::string("05 Dec 94  03:07:09") + '\0');
  // Counted from offset 164, origNode 0x0102 lies at 168 and origNet 0x0304 at 172, low byte
  // first. The word 0x0100 near the end comes from the builder, as no field set here holds it.
  const unsigned char words[] = {0, 0, 0, 0, 0x02, 0x01, 0, 0, 0x04, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0, 0};
  EXPECT_EQ(std::memcmp(bytes + 164, words, sizeof(words)), 0);
}

// The text is padded on the left to 19 characters, 14 blanks + 5, and byte 20 is the closing NUL.
TEST(BuildStoredHeader, ShortDateIsRightAligned) {
  StoredMessageFields fields;
  fields.dateText = "5 Dec";
  StoredMessageHeader header = BuildStoredHeader(fields);
  EXPECT_EQ(std::string(header.dateTime.data(), 20), std::string(14, ' ') + "5 Dec" + '\0');
}

// A first part that is not a number gives 0, as README does, and leading zeros don't matter.
TEST(StoredMessageNumber, TextBeforeTheFirstDot) {
  EXPECT_EQ(StoredMessageNumber("17.MSG"), 17);
  EXPECT_EQ(StoredMessageNumber("0012.msg"), 12);
  EXPECT_EQ(StoredMessageNumber("README.MSG"), 0);
  EXPECT_EQ(StoredMessageNumber("1.2.MSG"), 1);
}

}  // namespace
}  // namespace echo
