#include "emulator/gui/emulator_window.h"

namespace zuv::emu {

struct EmulatorWindow::Impl {};

EmulatorWindow::EmulatorWindow(QWidget* parent) : QWidget(parent), FImpl(std::make_unique<Impl>()) {}
EmulatorWindow::~EmulatorWindow() = default;

void EmulatorWindow::SetPortText(const QString&) {}
void EmulatorWindow::SetSlot0(const Q24Coeffs&) {}
void EmulatorWindow::SetMuted(bool) {}
void EmulatorWindow::SetCodecRegister(int, int, int) {}
void EmulatorWindow::SetCounters(const std::vector<std::pair<QString, std::uint64_t>>&) {}
void EmulatorWindow::AddUnitLine(const QString&) {}

} // namespace zuv::emu
