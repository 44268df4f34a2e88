// zuv-ctl against the real emulator (what the processor takes from it, a sweep as the panel's)
// and against a far end that stops reading or goes away mid-run.

#include "app/filter_demo.h"
#include "tests/faults/emulator_process.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/recording_controls.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_fixture.h"
#include "tests/support/start_up_lines.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

namespace zuv::test {
namespace {

using namespace std::chrono_literals;

// Runs the zuv-ctl binary as a child process and checks its exit status, its error text and what
// arrives at the other end of the port. One group of tests has a headless emulator there and
// compares its log lines, one per unit received. The other puts a pseudo-terminal behind COM1, so
// that the test itself decides when to read, write, close the line or signal the child. In both,
// XDG_RUNTIME_DIR is set to a folder private to the test before zuv-ctl starts, and that is where
// it finds the port.
const std::string Ctl = ZUV_CTL_BINARY;

// The log shows a frame without its framing: on the wire this one is 1B 00, then F1 02 00 01, then
// 1B 01.
const std::string kMuteOn = "frame F1 02 00 01 => mute on";

// Gives each test its own emulator and the COM name it was given. A failed assertion in SetUp
// keeps the test body from running, so the bodies can rely on a port.
class CtlOnEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator = std::make_unique<EmulatorProcess>(std::vector<std::string>{"--headless", "--log"}, folder.RuntimeDir());
        const std::optional<int> n = emulator->WaitForPort();
        ASSERT_TRUE(n) << emulator->Stderr();
        port = "COM" + std::to_string(*n);
        ::setenv("XDG_RUNTIME_DIR", folder.RuntimeDir().c_str(), 1);
    }

    // Declared before the emulator, so destroyed after it: the folder outlives the process that
    // serves a port in it.
    PortsFolder folder;
    std::unique_ptr<EmulatorProcess> emulator;
    std::string port;
};

TEST_F(CtlOnEmulator, InitLoadAndMuteReachTheProcessor)
{
    const TToolResult r = RunTool(Ctl, {"-p", port, "init", "load", "lp", "80", "0.2", "mute", "on"});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    // Fourteen lines in order: init gives the two codecs, the reset and four coefficient and
    // commit pairs, 11 in all; the low-pass load gives a fifth pair, equal to the defaults; mute
    // gives the last.
    const std::vector<std::string> expected = {kCodec0,        kCodec1,        kReset,         kDefaultCoeffs, kDefaultCommit,
                                               kDefaultCoeffs, kDefaultCommit, kDefaultCoeffs, kDefaultCommit, kDefaultCoeffs,
                                               kDefaultCommit, kDefaultCoeffs, kDefaultCommit, kMuteOn};
    // Waiting for the count alone would miss surplus lines, so the whole log is compared once it
    // has gone quiet.
    ASSERT_TRUE(emulator->WaitForLines(expected.size())) << emulator->Stderr();
    EXPECT_EQ(emulator->LinesWhenQuiet(), expected);
}

TEST_F(CtlOnEmulator, TwoSecondsOfSweepAreThePanelsTwoHundredLoads)
{
    // The panel's sequence: its controller from start-up, 200 ticks of its timer.
    TRecordingControls controls;
    TfrmMain frm{controls};
    frm.FormCreate(false, 0);
    // FormCreate may record loads of its own. Their count marks where the sweep's begin, since the
    // sweep command below is run without init and sends no start-up.
    const std::size_t startUp = controls.Loads().size();
    frm.btMoveClick();
    for (int tick = 0; tick < 200; ++tick)
        frm.tmMainTimer();
    const std::vector<TLoadSetting> panel(controls.Loads().begin() + static_cast<std::ptrdiff_t>(startUp),
                                          controls.Loads().end());
    ASSERT_EQ(panel.size(), 200u);

    const TToolResult r = RunTool(Ctl, {"-p", port, "sweep", "--seconds", "2"});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    ASSERT_TRUE(emulator->WaitForLines(2 * panel.size())) << emulator->Stderr();
    const std::vector<std::string> lines = emulator->LinesWhenQuiet();
    // Must stop the test on a mismatch, as the loop below indexes up to the last expected line.
    ASSERT_EQ(lines.size(), 2 * panel.size());
    for (std::size_t i = 0; i < panel.size(); ++i)
        EXPECT_EQ(SlotLoad(lines[2 * i + 1]), CoeffsFor(panel[i])) << "load " << i << ": " << lines[2 * i + 1];
}

TEST(CtlCapture, AnEmulatorsCaptureSentAgainGivesTheSameUnits)
{
    PortsFolder folder;
    ::setenv("XDG_RUNTIME_DIR", folder.RuntimeDir().c_str(), 1);
    const std::string capture = folder.RuntimeDir() + "/wire.bin";
    std::vector<std::string> first;
    {
        EmulatorProcess emulator({"--headless", "--log", "--capture", capture}, folder.RuntimeDir());
        const std::optional<int> n = emulator.WaitForPort();
        ASSERT_TRUE(n) << emulator.Stderr();
        const TToolResult r = RunTool(Ctl, {"-p", "COM" + std::to_string(*n), "init", "load", "notch", "57", "0.3", "mute", "on"});
        ASSERT_EQ(r.ExitStatus, 0) << r.Err;
        // Init logs 11 lines, the notch load 2 and the mute 1.
        ASSERT_TRUE(emulator.WaitForLines(11 + 2 + 1)) << emulator.Stderr();
        first = emulator.LinesWhenQuiet();
        // The capture is sent only after the emulator writing it has stopped. The second emulator
        // runs without a capture, so the file being sent does not change.
        emulator.Stop();
    }
    EmulatorProcess emulator({"--headless", "--log"}, folder.RuntimeDir());
    const std::optional<int> n = emulator.WaitForPort();
    ASSERT_TRUE(n) << emulator.Stderr();
    const TToolResult r = RunTool(Ctl, {"-p", "COM" + std::to_string(*n), "send", capture});
    ASSERT_EQ(r.ExitStatus, 0) << r.Err;
    ASSERT_TRUE(emulator.WaitForLines(first.size())) << emulator.Stderr();
    EXPECT_EQ(emulator.LinesWhenQuiet(), first);
}

class CtlFarEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.Pin(1, pty.SlavePath());
        folder.PinMissing(2, 9);
        ::setenv("XDG_RUNTIME_DIR", folder.RuntimeDir().c_str(), 1);
        // A child must not hold the far end open: closing it is to take the port away.
        ::fcntl(pty.MasterFd(), F_SETFD, FD_CLOEXEC);
    }

    PortsFolder folder;
    Pty pty;
};

TEST_F(CtlFarEnd, AFarEndThatStopsReadingEndsTheRunWithStatusOne)
{
    // Far more than the line holds, and no one reads: a write runs out of time.
    std::vector<std::string> args = {"-p", "COM1"};
    // The arguments become a hundred init commands in one run. Nothing here reads the
    // pseudo-terminal, so its buffer fills up.
    for (int i = 0; i < 100; ++i)
        args.push_back("init");
    const TToolResult r = RunTool(Ctl, args);
    EXPECT_EQ(r.ExitStatus, 1) << r.Err;
    // Start and end of the message are checked apart, because the amount written between them
    // depends on how much the line took.
    EXPECT_TRUE(r.Err.starts_with("zuv-ctl: init: writing to COM1 failed after ")) << r.Err;
    EXPECT_TRUE(r.Err.ends_with(" of it went out (the write was refused or did not finish in time)\n")) << r.Err;
}

TEST_F(CtlFarEnd, APortThatGoesAwayMidSweepEndsTheRunWithStatusOne)
{
    // Started directly rather than through RunTool, because the test has to act while the child is
    // still running.
    TChildSetup setup = PrivateRuntimeSetup({Ctl, "-p", "COM1", "sweep"}, folder.RuntimeDir());
    setup.PipeStderr = true;
    ChildProcess ctl(setup);
    ASSERT_TRUE(ctl.Started());
    // A load is 40 bytes on the wire, the last 12 of them its commit frame.
    ASSERT_EQ(pty.Read(400, 10s).size(), 400u); // ten loads have come
    pty.CloseMaster();
    const int status = ctl.Wait(20s);
    EXPECT_EQ(ChildProcess::ExitCode(status), 1);
    const std::string err = ctl.ReadErr();
    EXPECT_TRUE(err.starts_with("zuv-ctl: sweep: writing to COM1 failed after ")) << err;
    EXPECT_TRUE(err.ends_with(" (the port went away)\n")) << err;
}

TEST_F(CtlFarEnd, InterruptEndsASweepBetweenLoadsAndTheRunGoesOn)
{
    TChildSetup setup = PrivateRuntimeSetup({Ctl, "-p", "COM1", "sweep", "mute", "on"}, folder.RuntimeDir());
    setup.PipeStderr = true;
    ChildProcess ctl(setup);
    ASSERT_TRUE(ctl.Started());
    ByteString got = pty.Read(400, 10s);
    ASSERT_EQ(got.size(), 400u);
    // Sent after ten loads have been read, so the signal meets a sweep under way and not a program
    // still starting.
    ctl.Signal(SIGINT);
    EXPECT_EQ(ChildProcess::ExitCode(ctl.Wait(20s)), 0);
    EXPECT_EQ(ctl.ReadErr(), "");
    // Collected after the child has ended, so nothing can be added behind these bytes and the end
    // of the string is the end of the run.
    got += pty.ReadUntilQuiet(100ms);
    // The sweep's last load ends with its commit frame, whole; then the mute command.
    const ByteString commit = HexBytes("1B 00 F1 00 20 20 00 05 00 00 1B 01");
    const ByteString mute = HexBytes("1B 00 F1 02 00 01 1B 01");
    ASSERT_GE(got.size(), 400u + mute.size());
    EXPECT_EQ(Hex(got.substr(got.size() - mute.size())), Hex(mute));
    // Counted from the end, as the number of loads before the signal took effect varies. With 11
    // loads, 448 bytes arrive: the mute is at 440 and the commit at 428.
    EXPECT_EQ(Hex(got.substr(got.size() - mute.size() - commit.size(), commit.size())), Hex(commit));
}

TEST_F(CtlFarEnd, TerminateEndsTheRunBetweenLoadsWithStatusOne)
{
    TChildSetup setup = PrivateRuntimeSetup({Ctl, "-p", "COM1", "sweep", "mute", "on"}, folder.RuntimeDir());
    setup.PipeStderr = true;
    ChildProcess ctl(setup);
    ASSERT_TRUE(ctl.Started());
    ByteString got = pty.Read(400, 10s);
    ASSERT_EQ(got.size(), 400u);
    ctl.Signal(SIGTERM);
    // Unlike SIGINT, which ends the sweep and lets the following commands run with status 0,
    // SIGTERM ends the whole run.
    EXPECT_EQ(ChildProcess::ExitCode(ctl.Wait(20s)), 1);
    const std::string err = ctl.ReadErr();
    EXPECT_TRUE(err.starts_with("zuv-ctl: stopped by SIGTERM during sweep after ")) << err;
    got += pty.ReadUntilQuiet(100ms);
    // The last load is whole, and the mute after the sweep is not sent.
    const ByteString commit = HexBytes("1B 00 F1 00 20 20 00 05 00 00 1B 01");
    ASSERT_GE(got.size(), commit.size());
    EXPECT_EQ(Hex(got.substr(got.size() - commit.size())), Hex(commit));
}

TEST_F(CtlFarEnd, WhatTheFarEndSendsIsReadAndDiscarded)
{
    // Far more than the line's input holds: the far end can only write it all when zuv-ctl
    // keeps reading it away, as the panel does.
    TChildSetup setup = PrivateRuntimeSetup({Ctl, "-p", "COM1", "sweep", "--seconds", "30"}, folder.RuntimeDir());
    setup.PipeStderr = true;
    ChildProcess ctl(setup);
    ASSERT_TRUE(ctl.Started());
    ASSERT_EQ(pty.Read(40, 10s).size(), 40u);
    const ByteString chunk(4096, '\x55');
    std::size_t sent = 0;
    // Shorter than the 30 second sweep, so a child that stops reading fails the test instead of
    // hanging it.
    const auto guard = std::chrono::steady_clock::now() + 20s;
    while (sent < 256 * 1024 && std::chrono::steady_clock::now() < guard) {
        pty.ReadUntilQuiet(0ms, 50ms); // the loads, so that zuv-ctl's writes never wait
        // A chunk counts when Write reports success; 64 of them make up the 256 KiB.
        if (pty.Write(chunk))
            sent += chunk.size();
    }
    EXPECT_GE(sent, 256u * 1024u);
    ctl.Signal(SIGINT);
    EXPECT_EQ(ChildProcess::ExitCode(ctl.Wait(20s)), 0);
    EXPECT_EQ(ctl.ReadErr(), "");
}

} // namespace
} // namespace zuv::test
