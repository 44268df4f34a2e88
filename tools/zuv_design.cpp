// zuv-design: the panel's biquad coefficients outside the panel. See --help.

#include "cli/last_resort.h"
#include "cli/house_style.h"
#include "design/filter_response.h"
#include "tools/design_args.h"
#include "tools/design_table.h"
#include "tools/out_buffer.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitWriteFailed = 1;
constexpr int ExitBadArguments = 2;

void ReportLine(const std::string& Message)
{
    std::fprintf(stderr, "zuv-design: %s\n", Message.c_str());
}

} // namespace

namespace {

int Main(int argc, char** argv)
{
    // A reader that goes away (a closed pipe) is a failed write, reported like a full disk,
    // rather than a silent death by signal; so is a file past the size limit (ulimit -f).
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    const zuv::TDesignArgsResult parsed = zuv::ParseDesignArgs(args);
    if (!parsed.Args) {
        ReportLine(parsed.Error);
        return ExitBadArguments;
    }
    const zuv::TDesignArgs& a = *parsed.Args;

    zuv::TOutBuffer out(stdout);
    switch (a.Mode) {
    case zuv::TDesignArgs::TMode::Help:
        out.Append(zuv::DesignHelpText());
        break;
    case zuv::TDesignArgs::TMode::Version:
        out.Append(zuv::cli::VersionText("zuv-design"));
        break;
    case zuv::TDesignArgs::TMode::Single:
        if (!a.LimitNotice.empty())
            ReportLine(a.LimitNotice);
        zuv::WriteSingle(out, zuv::Design(a.Response, a.Note, a.Resonance), a.Format, a.Response, a.Note, a.Resonance);
        break;
    case zuv::TDesignArgs::TMode::Table:
        zuv::WriteTable(out, a.Format);
        break;
    }
    if (!out.Finish()) {
        ReportLine("cannot write standard output: " + out.Error());
        return ExitWriteFailed;
    }
    return ExitOk;
}

} // namespace

// Whatever the run throws ends it in one line and status 1, once its objects are gone.
int main(int argc, char** argv)
{
    return zuv::cli::RunToTheEnd("zuv-design", [&] { return Main(argc, argv); });
}
