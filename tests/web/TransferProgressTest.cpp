// The transfer progress dialog, read back from the real wxProgressDialog under the display.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "web/LogCapture.h"
#include "web/TransferProgress.h"

namespace
{
// SizeUnit returns the unit's text and sets the divisor. Counts below 1024 are bytes, below
// 1048576 k, up to 0xFFFFFFFF MB, and above that GB. For example, 1048575 is one byte short of 1
// MB and so still counts in k.
TEST(TransferProgressTest, SizeUnitPicksBytesKilobytesMegabytesOrGigabytes)
{
    const struct
    {
        unsigned long count;
        const char* unit;
        long divisor;
    } cases[] = {
        {0, " b", 1},
        {1023, " b", 1},
        {1024, " k", 1024},
        {1048575, " k", 1024},
        {1048576, " MB", 1048576},
        {0xFFFFFFFFul, " MB", 1048576},
        // From 4 GiB on the count would not fit the line's 32-bit figures in megabytes.
        {0x100000000ul, " GB", 1073741824},
        {0x100000000ul + 5, " GB", 1073741824},
        {0x500000000ul, " GB", 1073741824},
    };
    for (const auto& c : cases)
    {
        // Zeroed first, so each case shows that SizeUnit itself set the divisor.
        long divisor = 0;
        EXPECT_EQ(TransferProgress::SizeUnit(c.count, divisor), c.unit) << c.count;
        EXPECT_EQ(divisor, c.divisor) << c.count;
    }
}

class TransferProgressDialogTest : public testing::Test
{
protected:
    // No test may leave a dialog behind: after Destroy the wrapper's dialog pointer must be null.
    void TearDown() override
    {
        progress.Destroy();
        EXPECT_EQ(progress.GetDialog(), nullptr);
    }

    TransferProgress progress;
};

TEST_F(TransferProgressDialogTest, CreateShowsInitializingWithTheScaleAndStyle)
{
    progress.Create(nullptr, "Copying...", 0);
    wxProgressDialog* dialog = progress.GetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetTitle(), "Copying...");
    EXPECT_EQ(dialog->GetMessage(), "Initializing...");
    // The dialog works in percent: range 100, starting at 0.
    EXPECT_EQ(dialog->GetRange(), 100);
    EXPECT_EQ(dialog->GetValue(), 0);
    EXPECT_NE(dialog->FindWindow(wxID_CANCEL), nullptr) << "the dialog offers Cancel";
}

// The value is the fraction times 100 with the fraction part cut off, not rounded: 0.999 gives 99,
// not 100. A smaller fraction after a larger one is shown as given.
TEST_F(TransferProgressDialogTest, FractionBecomesTheTruncatedPercentage)
{
    progress.Create(nullptr, "Copying...", 0);
    const struct
    {
        float fraction;
        int value;
    } cases[] = {{0.0f, 0}, {0.25f, 25}, {0.999f, 99}, {0.5f, 50}};
    for (const auto& c : cases)
    {
        EXPECT_TRUE(progress.Update(c.fraction, "step"));
        EXPECT_EQ(progress.GetDialog()->GetValue(), c.value) << c.fraction;
    }
}

// An update at the full fraction hides an auto-hiding dialog, yet later updates still return true
// instead of failing.
TEST_F(TransferProgressDialogTest, FullFractionFinishesAnAutoHidingDialogAndLaterUpdatesGoOn)
{
    progress.Create(nullptr, "Downloading...", wxPD_AUTO_HIDE);
    EXPECT_TRUE(progress.Update(1.0f, "first"));
    EXPECT_EQ(progress.GetDialog()->GetValue(), 100);
    EXPECT_FALSE(progress.GetDialog()->IsShown()) << "an auto-hiding dialog hides at the maximum";
    EXPECT_TRUE(progress.Update(1.0f, "second"));
    EXPECT_TRUE(progress.Update(1.0f, "third"));
    EXPECT_FALSE(progress.GetDialog()->IsShown());
}

TEST_F(TransferProgressDialogTest, UpdateBytesBuildsTheByteCountLine)
{
    progress.Create(nullptr, "Copying...", 0);
    // The fourth argument is the total's unit and the fifth is the done count's. So 512 with " k"
    // and 2 with " MB" give "Copied 512 k of 2 MB", and 0.25 sets the value to 25.
    EXPECT_TRUE(progress.UpdateBytes(0.25f, 512, 2, " MB", " k", "Copied"));
    EXPECT_EQ(progress.GetDialog()->GetMessage(), "Copied 512 k of 2 MB");
    EXPECT_EQ(progress.GetDialog()->GetValue(), 25);

    // Each figure shows the low 32 bits of its value as a signed number.
    EXPECT_TRUE(progress.UpdateBytes(0.5f, 0x100000007LL, 0xFFFFFFFFLL, " b", " b", "Copied"));
    EXPECT_EQ(progress.GetDialog()->GetMessage(), "Copied 7 b of -1 b");
}

TEST_F(TransferProgressDialogTest, CancelIsAnsweredByTheNextUpdate)
{
    progress.Create(nullptr, "Copying...", 0);
    EXPECT_TRUE(progress.Update(0.1f, "going"));
    wxWindow* cancel = progress.GetDialog()->FindWindow(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr);
    // A Cancel click sent straight to the button's handler, the way a person's click would arrive.
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->ProcessWindowEvent(click);
    // The dialog answers the click only at the next update, which then returns false.
    EXPECT_FALSE(progress.Update(0.2f, "after cancel"));
}

TEST_F(TransferProgressDialogTest, SetSizeKeepsThePosition)
{
    progress.Create(nullptr, "Copying...", 0);
    const wxPoint before = progress.GetDialog()->GetPosition();
    // Only the size changes; the top-left corner stays where it was.
    progress.SetSize(420, 160);
    EXPECT_EQ(progress.GetDialog()->GetSize(), wxSize(420, 160));
    EXPECT_EQ(progress.GetDialog()->GetPosition(), before);
}

TEST_F(TransferProgressDialogTest, ModalDialogDisablesOtherWindowsUntilDestroyed)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "other");
    frame->Show();
    progress.Create(nullptr, "Copying...", 0);
    // Create alone is enough to disable the other frame.
    EXPECT_FALSE(frame->IsEnabled()) << "the application-modal dialog takes the input";
    progress.Destroy();
    EXPECT_TRUE(frame->IsEnabled()) << "destroying the dialog gives the input back";
    frame->Destroy();
}
} // namespace
