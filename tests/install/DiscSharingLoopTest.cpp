// The disc-sharing loop of the Plantory window, tick by tick, against a fake unit scripted per test
// (127.0.7.x) and the real optical-drive handler with the drive faked: libudev sees a DVD drive that umockdev
// makes up, the mount table is a file in which the desktop has mounted the disc, and stand-ins of fusermount
// and eject record what they were asked. The loop's period is shortened, except in the one test that runs the
// real 2000 ms period up to the first end test.
#include "support/UnderUmockdev.h"

#include "PlantoryTestSupport.h"

#include "FakedOpticalDrive.h"
#include "InstallMessages.h"

using namespace plantorytest;

namespace
{
class DiscSharingLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        home.WriteSettings("DiscMountPoint=" + drive.mountPoint + "\n");
        ASSERT_TRUE(drive.InsertDisc());

        std::string error;
        ASSERT_TRUE(unit.StartOnFreeAddress("127.0.7.", 1, 200, false, &error)) << error;
        InstallPlugins::shareTimerMilliseconds = 60;
        plantory = std::make_unique<PlantoryWindow>();
        plantory->window->GetInstaller().SetUnit(plantory->window, UnitAt(unit.Address()));
        // The new web view's first (empty) page clears the status line when it has loaded: let it come first.
        PumpUntil([&] { return plantory->pagesLoaded > 0; }, 3);
        plantory->RecordStatuses(statuses);
    }

    void TearDown() override
    {
        plantory.reset();
        InstallPlugins::shareTimerMilliseconds = 2000;
    }

    InstallPlugins& Window() { return *plantory->window; }

    // Runs the loop until done, recording each state it passes through.
    bool RunLoopUntil(const std::function<bool()>& done, double seconds = 20)
    {
        return PumpUntil(
            [&]
            {
                if (plantory->alive && (states.empty() || states.back() != Window().GetShareState()))
                    states.push_back(Window().GetShareState());
                return done();
            },
            seconds);
    }

    bool LoopEnded() { return !Window().IsShareTimerRunning(); }

    PrivateHome home;
    Answers answers;
    LogRecorder log;
    FakeUnit unit{""};
    FakedOpticalDrive drive;
    std::unique_ptr<PlantoryWindow> plantory;
    std::vector<int> states;
    std::vector<wxString> statuses;
};

TEST_F(DiscSharingLoopTest, FullCycleSharesEachDiscInTurnAndEndsWhenTheUnitLeavesUtilityMode)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            // 3: not yet used, then in use; 0: still in use, then released; 3 again (the next disc): in use.
            s.scripted["Nadrix::ShareInUse"] = {"0", "1", "1", "0", "0", "1"};
            s.shareInUse = "0";
            s.mountDrive = "e";
            // The installation runs for a few more ticks after the grace ticks.
            s.scripted["Nadrix::IsUtilityMode"] = {"1", "1", "1"};
            s.utilityMode = "0";
        });
    ASSERT_TRUE(Window().GetInstaller().Optical().MountDisc()) << "the disc is linked at the mount point";
    Window().StartShareTimer(true);
    EXPECT_EQ(5, Window().GetTries());

    ASSERT_TRUE(RunLoopUntil([&] { return LoopEnded(); })) << "the loop never ended";
    EXPECT_EQ((std::vector<int>{3, 0, 1, 2, 3, 0}), states) << "the states the loop passed through";

    // The unit was told to release the disc once it had finished with it, and got it again for the next one.
    const std::vector<FakeUnitRequest> unmounts = RequestsOf(unit, "Nadrix::UnmountShare");
    ASSERT_GE(unmounts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>{"x"}, unmounts[0].params);
    const std::vector<FakeUnitRequest> mounts = RequestsOf(unit, "Nadrix::MountShare");
    ASSERT_EQ(1u, mounts.size());
    EXPECT_EQ((std::vector<std::string>{Window().GetInstaller().GetShareRoot().utf8_string(),
                                        "guest,sec=none", "Install Disc"}),
              mounts[0].params)
        << "a unit of version 1.8.20090101 takes the disc's volume name";

    // Ejected after the unit released it, and again at the end.
    EXPECT_EQ(2, drive.Ejects()) << drive.CallsText();

    const std::vector<wxString> expected = {
        InstallMsgDiscReady,        InstallMsgDiscInUse, InstallMsgCheckingDisc, InstallMsgEjecting,
        InstallMsgReadyForNextDisc, InstallMsgDiscReady, InstallMsgEjecting,     ""};
    EXPECT_EQ(expected, statuses);
    EXPECT_FALSE(drive.Linked()) << "the disc is no longer at the mount point";
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(DiscSharingLoopTest, TheFirstFiveTicksNeverAskWhetherTheInstallationHasEnded)
{
    unit.Update([](FakeUnitState& s) { s.utilityMode = "0"; });
    Window().StartShareTimer(true);
    ASSERT_TRUE(RunLoopUntil([&] { return LoopEnded(); }));
    const std::vector<std::string> methods = Methods(unit);
    ASSERT_GE(methods.size(), 6u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ("Nadrix::ShareInUse", methods[i]) << "tick " << i + 1 << " only looks at the share";
    EXPECT_EQ("Nadrix::IsUtilityMode", methods[5]) << "the sixth tick is the first end test";
}

TEST_F(DiscSharingLoopTest, AtTheRealPeriodTheFirstEndTestComesOnTheSixthTick)
{
    InstallPlugins::shareTimerMilliseconds = 2000;
    unit.Update([](FakeUnitState& s) { s.utilityMode = "0"; });
    Window().StartShareTimer(true);
    ASSERT_TRUE(RunLoopUntil([&] { return LoopEnded(); }, 40));
    EXPECT_EQ((std::vector<std::string>{"Nadrix::ShareInUse", "Nadrix::ShareInUse", "Nadrix::ShareInUse",
                                        "Nadrix::ShareInUse", "Nadrix::ShareInUse", "Nadrix::IsUtilityMode",
                                        "Nadrix::ShareInUse", "Nadrix::UnmountShare"}),
              Methods(unit));
}

TEST_F(DiscSharingLoopTest, ATickWhileThePreviousOneWaitsForTheUnitChangesNothing)
{
    // Each share query takes several periods to answer.
    unit.Update(
        [](FakeUnitState& s)
        {
            s.misbehaveMethod = "Nadrix::ShareInUse";
            s.delayMs = 400;
        });
    Window().StartShareTimer(true);
    size_t lastCount = 0;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            const size_t count = unit.RequestCount();
            if (count != lastCount)
            {
                lastCount = count;
                // A new query has just arrived: the tick that sent it counted down once, and no tick that
                // fired during the earlier waits counted at all.
                EXPECT_EQ(5 - int(count), Window().GetTries()) << "after " << count << " queries";
            }
            return count >= 4;
        },
        20));
}

TEST_F(DiscSharingLoopTest, AFailedShareQueryInState0LeavesTheStateAndSendsNothingElse)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            s.scripted["Nadrix::ShareInUse"] = {"1", "fault:busy", "fault:busy", "fault:busy"};
            s.shareInUse = "1";
            s.utilityMode = "1";
        });
    Window().StartShareTimer(true);
    ASSERT_TRUE(RunLoopUntil([&] { return RequestsOf(unit, "Nadrix::ShareInUse").size() >= 4; }));
    EXPECT_EQ(0, Window().GetShareState());
    EXPECT_TRUE(RequestsOf(unit, "Nadrix::UnmountShare").empty());
    EXPECT_TRUE(Window().GetShareAnswered()) << "the first query was answered";
}

TEST_F(DiscSharingLoopTest, AMountWithoutADriveStaysInState2AndIsTriedAgain)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            s.scripted["Nadrix::ShareInUse"] = {"1", "0"};
            s.shareInUse = "0";
            s.mountDrive = "";
            s.utilityMode = "1";
        });
    ASSERT_TRUE(Window().GetInstaller().Optical().MountDisc());
    Window().StartShareTimer(true);
    ASSERT_TRUE(RunLoopUntil([&] { return RequestsOf(unit, "Nadrix::MountShare").size() >= 3; }));
    EXPECT_EQ(2, Window().GetShareState());
    EXPECT_EQ((std::vector<int>{3, 0, 1, 2}), states);
}

TEST_F(DiscSharingLoopTest, AtTheEndAShareStillInUseIsNotReleasedButTheDiscIsUnmountedAndEjected)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            s.shareInUse = "1";
            s.utilityMode = "0";
        });
    ASSERT_TRUE(Window().GetInstaller().Optical().MountDisc());
    Window().StartShareTimer(true);
    ASSERT_TRUE(RunLoopUntil([&] { return LoopEnded(); }));
    EXPECT_TRUE(RequestsOf(unit, "Nadrix::UnmountShare").empty());
    EXPECT_FALSE(drive.Linked());
    EXPECT_EQ(1, drive.Ejects());
    EXPECT_EQ("", statuses.back());
}

TEST_F(DiscSharingLoopTest, AReleaseThatFailsAtTheEndIsLogged)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            s.utilityMode = "0";
            s.faults["Nadrix::UnmountShare"] = "share busy";
        });
    Window().StartShareTimer(false);
    ASSERT_TRUE(RunLoopUntil([&] { return LoopEnded(); }));
    ASSERT_EQ(1u, log.errors.size());
    EXPECT_EQ("Nadrix did not release the disk (share busy)", log.errors[0]);
}

TEST_F(DiscSharingLoopTest, ALoopStartedWithoutADiscShowsNothingUntilItsEnd)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            s.scripted["Nadrix::IsUtilityMode"] = {"1", "1"};
            s.utilityMode = "0";
        });
    ASSERT_TRUE(Window().GetInstaller().Optical().MountDisc());
    Window().StartShareTimer(false);
    ASSERT_TRUE(RunLoopUntil([&] { return LoopEnded(); }));
    EXPECT_EQ((std::vector<wxString>{InstallMsgEjecting, ""}), statuses)
        << "state 4 shows nothing; the end shows Ejecting... and clears the line in the same tick";
    EXPECT_EQ(std::vector<int>{4}, states);
    EXPECT_EQ(0, drive.Ejects()) << "without ejectWhenDone the disc stays in the drive";
}

TEST_F(DiscSharingLoopTest, StartingTheLoopAgainRestartsItWithFiveGraceTicksAndTheNewState)
{
    unit.Update([](FakeUnitState& s) { s.utilityMode = "1"; });
    Window().StartShareTimer(false);
    ASSERT_TRUE(PumpUntil([&] { return Window().GetTries() <= 2; }));
    Window().StartShareTimer(true);
    EXPECT_EQ(5, Window().GetTries());
    EXPECT_EQ(3, Window().GetShareState());
    EXPECT_TRUE(Window().GetEjectWhenDone());
    EXPECT_TRUE(Window().IsShareTimerRunning());
}

TEST_F(DiscSharingLoopTest, ClosingWhileTheLoopRunsAsksAndOnYesReleasesTheDisc)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            s.utilityMode = "1";
            s.shareInUse = "0";
        });
    ASSERT_TRUE(Window().GetInstaller().Optical().MountDisc());
    Window().StartShareTimer(true);
    PumpFor(0.2);

    answers.Queue(wxNO);
    Window().Close();
    PumpFor(0.2);
    ASSERT_TRUE(plantory->alive) << "No keeps the window";
    EXPECT_TRUE(answers.WasAsked(InstallMsgQuitWhileSharing)) << answers.Texts();
    EXPECT_TRUE(Window().IsShareTimerRunning());
    EXPECT_TRUE(drive.Linked()) << "the disc stays shared";
    EXPECT_TRUE(RequestsOf(unit, "Nadrix::UnmountShare").empty());
    EXPECT_EQ(0, plantory->closeCallbacks);

    answers.Queue(wxYES);
    Window().Close();
    ASSERT_TRUE(PumpUntil([&] { return !plantory->alive; })) << "Yes closes the window";
    EXPECT_EQ(1, plantory->closeCallbacks);
    const std::vector<FakeUnitRequest> unmounts = RequestsOf(unit, "Nadrix::UnmountShare");
    ASSERT_EQ(1u, unmounts.size()) << "the unit is told to release the disc";
    EXPECT_EQ(std::vector<std::string>{"x"}, unmounts[0].params);
    EXPECT_FALSE(drive.Linked());
    EXPECT_EQ(1, drive.Ejects());
}
} // namespace
