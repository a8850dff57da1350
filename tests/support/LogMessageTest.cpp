// Messages of the support layer reach the log sink whole, or visibly cut.
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"

TEST(SupportLog, AMessageCutForLengthEndsWithAMarker) {
  LogCapture capture;
  const std::string shortText(100, 's');
  const std::string longText(5000, 'l');
  OFX::Log::error("%s", shortText.c_str());
  OFX::Log::error("%s", longText.c_str());
  ASSERT_EQ(LogCapture::entries().size(), 2u);
  EXPECT_EQ(LogCapture::entries()[0].second, shortText);
  const std::string& cut = LogCapture::entries()[1].second;
  EXPECT_LT(cut.size(), longText.size());
  EXPECT_EQ(cut.substr(cut.size() - 18), " [... message cut]");
  EXPECT_EQ(cut.substr(0, 100), longText.substr(0, 100));
}
