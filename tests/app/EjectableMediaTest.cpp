// Finding optical media through libudev, on devices faked by umockdev: DVD media for kind 1, CD media for
// kind 0, drives without media and other block devices left out. The program re-runs itself under
// umockdev-wrapper, which makes libudev see the test bed instead of the machine.
#include "linux/DiskSharing.h"
#include "support/UnderUmockdev.h"

#include <gtest/gtest.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Paths(int kind)
{
    EjectableMediaIterator media;
    EXPECT_EQ(0, FindEjectableMedia(&media, kind));
    std::vector<std::string> paths;
    char path[64];
    while (NextMediaBSDPath(media, path, sizeof path) == 0)
        paths.push_back(path);
    EXPECT_STREQ("", path) << "the exhausted iterator leaves an empty buffer";
    return paths;
}

class EjectableMediaTest : public ::testing::Test
{
protected:
    void SetUp() override { bed = umockdev_testbed_new(); }
    void TearDown() override { g_object_unref(bed); }

    void AddDrive(const char* name, std::vector<const char*> properties)
    {
        std::string devname = std::string("/dev/") + name;
        std::vector<const char*> all = {"DEVNAME", devname.c_str()};
        all.insert(all.end(), properties.begin(), properties.end());
        all.push_back(nullptr);
        gchar* path = umockdev_testbed_add_devicev(bed, "block", name, nullptr, nullptr,
                                                   const_cast<gchar**>(all.data()));
        ASSERT_NE(nullptr, path);
        g_free(path);
    }

    UMockdevTestbed* bed = nullptr;
};

TEST_F(EjectableMediaTest, DvdAndCdMediaAreFoundByKindAndEmptyDrivesAndDisksAreNot)
{
    AddDrive("sr0", {"ID_CDROM", "1", "ID_CDROM_MEDIA", "1", "ID_CDROM_MEDIA_DVD", "1"});
    AddDrive("sr1", {"ID_CDROM", "1", "ID_CDROM_MEDIA", "1", "ID_CDROM_MEDIA_CD_R", "1"});
    AddDrive("sr2", {"ID_CDROM", "1", "ID_CDROM_DVD", "1"}); // a drive with no disc
    AddDrive("sda", {"ID_TYPE", "disk"});

    EXPECT_EQ(std::vector<std::string>{"/dev/sr0"}, Paths(1));
    EXPECT_EQ(std::vector<std::string>{"/dev/sr1"}, Paths(0));
}

TEST_F(EjectableMediaTest, NoDrivesNoMedia)
{
    EXPECT_TRUE(Paths(1).empty());
    EXPECT_TRUE(Paths(0).empty());
}
} // namespace
