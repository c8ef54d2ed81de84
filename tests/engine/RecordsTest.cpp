#include "Records.h"

#include <gtest/gtest.h>

using namespace velkor;

TEST(Records, NewMasterKeyboardHasTheDefaults)
{
    const MasterKeyboard kb;
    EXPECT_EQ(kb.touchResponse, 1);
    EXPECT_EQ(kb.velocityOffset, 64);
    EXPECT_EQ(kb.currentSection, 0);
}
