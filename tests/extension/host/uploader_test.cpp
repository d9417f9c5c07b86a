// The upload's form and the meaning of the service's replies.
#include "extension/host/uploader.h"

#include <gtest/gtest.h>
#include <string>

namespace qev::ext {
namespace {

// Checks the uploader's pure functions, which need neither a server nor a thread. The form tests
// build a boundary from a number and the whole body from that boundary, and compare every byte.
// The reply tests sort the service's text into a kind, with three numbers in case of success, and
// then put such numbers into a text for the user.
TEST(UploadForm, TheBodyIsByteExactWithTheFileNameQuoted) {
  // The number is written as eight hex digits with leading zeros, so the boundary has the same
  // length for small and large values.
  const std::string b = UploadBoundary(0x0000ABCD);
  EXPECT_EQ(b, "0000ABCD_Synapse_boundary");
  EXPECT_EQ(UploadBoundary(2147483646), "7FFFFFFE_Synapse_boundary");
  // Each part opens with "--" and the boundary; the last one has a further "--" behind it, which
  // closes the form.
  const std::string expected = "--" + b +
                               "\r\nContent-Disposition: form-data; name=\"object\"\r\n"
                               "Content-Type: text/plain\r\n\r\nalgorithms_upload\r\n--" +
                               b +
                               "\r\nContent-Disposition: form-data; name=\"keymap_version\"\r\n"
                               "Content-Type: text/plain\r\n\r\n12\r\n--" +
                               b +
                               "\r\nContent-Disposition: form-data; name=\"algorithms_file\";\r\n"
                               "\tfilename=\"a\"\"b.zip\"\r\n"
                               "Content-Type: application/octet-string\r\n\r\n" +
                               std::string("PK\x03\x04\0bytes", 10) + "\r\n--" + b + "--\r\n";
  // Five bytes up to and including the zero, plus the five of "bytes", make the length of 10.
  EXPECT_EQ(UploadBody(b, "12", "a\"b.zip", std::string("PK\x03\x04\0bytes", 10)), expected);
}

TEST(UploadReply, EachReplyMeansWhatTheServiceSays) {
  struct Case {
    const char* Reply;
    TUploadReply Kind;
    std::int32_t Numbers[3];
  };
  // White space around the whole reply is ignored, but not after "success=", and upper case does
  // not match. Success needs exactly three numbers that fit 32 bits: 2147483647 passes,
  // 99999999999 does not. With no text at all after "success=" the reply counts as a short error.
  // Unknown replies are split by length: 19 characters are short, 20 are long.
  const Case cases[] = {
      {"busy", TUploadReply::Busy, {}},
      {" nodataupl\r\n", TUploadReply::NoData, {}},
      {"norights", TUploadReply::NoRights, {}},
      {"badver", TUploadReply::BadVersion, {}},
      {"success=2/5/0", TUploadReply::Success, {2, 5, 0}},
      {"success=-1/2147483647/3", TUploadReply::Success, {-1, 2147483647, 3}},
      {"success=", TUploadReply::ShortError, {}},
      {"success=2/5", TUploadReply::SuccessUnreadable, {}},
      {"success=a/b/c", TUploadReply::SuccessUnreadable, {}},
      {"success=1/2/3/4", TUploadReply::SuccessUnreadable, {}},
      {"success=1/2/3/", TUploadReply::SuccessUnreadable, {}},
      {"success=/1/2", TUploadReply::SuccessUnreadable, {}},
      {"success=1/2/99999999999", TUploadReply::SuccessUnreadable, {}},
      {"success= 1/2/3", TUploadReply::SuccessUnreadable, {}},
      {"BUSY", TUploadReply::ShortError, {}},
      {"", TUploadReply::ShortError, {}},
      {"1234567890123456789", TUploadReply::ShortError, {}},
      {"12345678901234567890", TUploadReply::LongError, {}},
      {"<html>internal error</html>", TUploadReply::LongError, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Reply);
    const TUploadReplyMeaning meaning = InterpretUploadReply(c.Reply);
    EXPECT_EQ(meaning.Kind, c.Kind);
    // The numbers are compared only for a success; the other rows leave them empty.
    if (c.Kind == TUploadReply::Success) {
      EXPECT_EQ(meaning.Numbers[0], c.Numbers[0]);
      EXPECT_EQ(meaning.Numbers[1], c.Numbers[1]);
      EXPECT_EQ(meaning.Numbers[2], c.Numbers[2]);
    }
  }
}

TEST(UploadReply, TheNumbersGoIntoTheTextInOrder) {
  const std::int32_t numbers[] = {2, 5, 0};
  EXPECT_EQ(FormatWithIntegers("%d created, %d updated, %d removed", numbers, 3),
            "2 created, 5 updated, 0 removed");
  // A translated text need not use the numbers: without a placeholder it stays as it is.
  EXPECT_EQ(FormatWithIntegers("published", numbers, 3), "published");
  // Only %d is replaced. Any other placeholder is copied as text, so a wrong translation cannot
  // make the function read an argument that was never passed.
  EXPECT_EQ(FormatWithIntegers("%d and %s", numbers, 3), "2 and %s");
}

} // namespace
} // namespace qev::ext
