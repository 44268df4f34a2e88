/*
 * Replaces CLI11's help and error texts with the program's own. ApplyHouseStyle is the way in: it
 * installs the formatter, the help and version flags and a failure callback. Help is laid out for
 * the whole program from the root app down, whichever subcommand asked for it. Errors are worded
 * from three sources together: the class of the CLI11 error, what the parser holds after the
 * failed parse, and the raw arguments.
 */
#include "cli/cli11_style.h"

#include "cli/house_style.h"
#include "common/quoting.h"

#include <algorithm>

namespace zuv::cli {

namespace {

constexpr std::size_t TextColumn = 20; // where the text of an option begins

// Help and failures may come from a subcommand, but the texts cover the whole program, so callers
// climb to the top first.
const CLI::App* Root(const CLI::App* App)
{
    while (App->get_parent() != nullptr)
        App = App->get_parent();
    return App;
}

// The option as its usage and its table show it: "--port N", "IN", "-h, --help".
std::string OptionForm(const CLI::Option* Option)
{
    if (Option->get_positional())
        return Option->get_name(true, false);
    std::string names;
    for (const std::string& s : Option->get_snames())
        names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : Option->get_lnames())
        names += (names.empty() ? "--" : ", --") + l;
    // A type size of 0 is a flag, which shows no value. An option that may stand without its value
    // has an expected minimum of 0 and shows it in brackets, as in "--log [LEVEL]".
    if (Option->get_type_size() != 0 && !Option->get_type_name().empty()) {
        const bool optional = Option->get_expected_min() == 0;
        names += optional ? " [" + Option->get_type_name() + "]" : " " + Option->get_type_name();
    }
    return names;
}

// One line of usage for App: its name path, then every option and positional in order.
std::string UsageForm(const CLI::App* App)
{
    std::string line;
    // Climbs from App to the root, putting each name in front: "set" becomes "tool set".
    for (const CLI::App* a = App; a != nullptr; a = a->get_parent())
        line = a->get_name() + (line.empty() ? "" : " ") + line;
    for (const CLI::Option* o : App->get_options()) {
        // Left out here because make_help gives these two a usage line of their own.
        if (o == App->get_help_ptr() || o == App->get_version_ptr())
            continue;
        std::string form = OptionForm(o);
        // "-p, --port N" has its comma at 2, so the text from 4 on, "--port N", is kept. An option
        // with one name has no comma and stays whole.
        if (const std::size_t comma = form.find(", "); comma != std::string::npos && !o->get_positional())
            form = form.substr(comma + 2); // the long name alone
        line += " " + (o->get_required() ? form : "[" + form + "]");
    }
    return Wrapped(line, 6, 2);
}

// One pass lists either the options or the positionals, so callers run it twice to keep the two
// groups apart.
std::string OptionTable(const CLI::App* App, bool Positionals)
{
    std::string out;
    for (const CLI::Option* o : App->get_options()) {
        if (o->get_positional() != Positionals)
            continue;
        const std::string form = "  " + OptionForm(o);
        std::string text = o->get_description();
        if (o == App->get_help_ptr())
            text = "this text";
        // Wrapped indents the first line too; that indent is cut off when the text shares a line
        // with the form. "  --port N" is 10 characters and gets 10 spaces. A form of 18 still fits
        // with two spaces; from 19 on, the text starts on the next line.
        const std::string wrapped = Wrapped(text, TextColumn, TextColumn);
        if (wrapped.empty())
            out += form + "\n";
        else if (form.size() + 2 <= TextColumn)
            out += form + std::string(TextColumn - form.size(), ' ') + wrapped.substr(TextColumn);
        else
            out += form + "\n" + wrapped;
    }
    return out;
}

std::string Section(const CLI::App* App)
{
    std::string out;
    if (!App->get_description().empty())
        out += Wrapped(App->get_description(), 2, 2) + "\n";
    out += OptionTable(App, false);
    out += OptionTable(App, true);
    return out;
}

// The names of every option of App and of its subcommands.
void CollectOptions(const CLI::App* App, std::vector<const CLI::Option*>& Out)
{
    for (const CLI::Option* o : App->get_options())
        Out.push_back(o);
    // The empty filter makes CLI11 return every subcommand, where the call without an argument
    // returns just the parsed ones.
    for (const CLI::App* sub : App->get_subcommands({}))
        CollectOptions(sub, Out);
}

bool IsNegativeNumber(const std::string& Word)
{
    // Only the character after the minus is looked at: "-5" and "-.5" pass, "-x" and a lone "-" do
    // not.
    return Word.size() > 1 && Word[0] == '-' && ((Word[1] >= '0' && Word[1] <= '9') || Word[1] == '.');
}

// The first required option or positional that App or a subcommand it parsed lacks.
const CLI::Option* MissingRequired(const CLI::App* App)
{
    for (const CLI::Option* o : App->get_options())
        if (o->get_required() && o->count() == 0)
            return o;
    // A subcommand that was not used may lack its required options without that being an error.
    for (const CLI::App* sub : App->get_subcommands({}))
        if (sub->parsed())
            if (const CLI::Option* o = MissingRequired(sub))
                return o;
    return nullptr;
}

} // namespace

// The name and mode CLI11 passes are ignored: the text is always the full one, built from the
// root.
std::string THouseFormatter::make_help(const CLI::App* App, std::string, CLI::AppFormatMode) const
{
    const CLI::App* root = Root(App);
    std::string out = "Usage:\n" + UsageForm(root);
    const std::vector<const CLI::App*> subs = root->get_subcommands({});
    for (const CLI::App* sub : subs)
        out += UsageForm(sub);
    out += "  " + root->get_name() + " --help" + (root->get_version_ptr() ? " | --version" : "") + "\n\n";
    out += Wrapped(root->get_description(), 0, 0) + "\nOptions:\n";
    out += OptionTable(root, false);
    out += OptionTable(root, true);
    for (const CLI::App* sub : subs)
        out += "\n" + sub->get_name() + ":\n" + Section(sub);
    if (!root->get_footer().empty())
        out += "\n" + Wrapped(root->get_footer(), 0, 0);
    out += "\n" + BugReportLine();
    return out;
}

// The checks run from the most telling to the most general, and ArgumentMismatch is tried against
// several causes in turn, so their order decides the wording. A check that finds no culprit falls
// through to the next.
std::string ParseErrorText(const CLI::App& App, const CLI::Error& Error, const std::vector<std::string>& Args)
{
    std::vector<const CLI::Option*> options;
    CollectOptions(&App, options);
    const auto named = [&](const std::string& Name) -> const CLI::Option* {
        for (const CLI::Option* o : options)
            if (!o->get_positional() && o->check_name(Name))
                return o;
        return nullptr;
    };

    if (dynamic_cast<const CLI::ExtrasError*>(&Error) != nullptr) {
        // True collects the leftovers of subcommands as well. The first that is not "--" is
        // reported: "-x" as an unknown option, "-5" or a lone "-" as an unexpected argument.
        const std::vector<std::string> extras = App.remaining(true);
        for (const std::string& extra : extras) {
            if (extra == "--")
                continue;
            if (extra.size() > 1 && extra[0] == '-' && !IsNegativeNumber(extra))
                return "unknown option " + Quoted(extra);
            return "unexpected argument " + Quoted(extra);
        }
    }
    if (dynamic_cast<const CLI::RequiredError*>(&Error) != nullptr)
        if (const CLI::Option* missing = MissingRequired(&App))
            return "missing " + (missing->get_positional() ? missing->get_name(true, false) : OptionForm(missing));
    // A flag given a value that is none of its own (--log=maybe), or an option without its value
    // at the end of the line.
    for (const std::string& a : Args) {
        // Words after "--" are positionals, even when they look like options.
        if (a == "--")
            break;
        const std::size_t eq = a.find('=');
        if (!a.starts_with("--") || eq == std::string::npos)
            continue;
        // For "--log=maybe" the name looked up is "--log" and the value quoted is "maybe". An
        // expected maximum of 0 means the option takes no value.
        if (const CLI::Option* o = named(a.substr(0, eq)); o != nullptr && o->get_expected_max() == 0)
            if (dynamic_cast<const CLI::ConversionError*>(&Error) != nullptr ||
                dynamic_cast<const CLI::ArgumentMismatch*>(&Error) != nullptr)
                return a.substr(0, eq) + " takes no value, not " + Quoted(a.substr(eq + 1));
    }
    // Only the Throw policy makes a repeat an error, so options with another policy are not
    // blamed.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&Error) != nullptr) {
        // An option that takes one value, given again.
        for (const CLI::Option* o : options)
            if (!o->get_positional() && o->count() > 1 && o->get_expected_max() == 1 &&
                o->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw)
                return o->get_name() + " is given more than once";
    }
    // Searched from the end of the line, so the last option that needs a value is named. "--port="
    // is looked up as "--port".
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&Error) != nullptr)
        for (auto a = Args.rbegin(); a != Args.rend(); ++a) {
            const std::string name = a->ends_with('=') ? a->substr(0, a->size() - 1) : *a;
            if (const CLI::Option* o = named(name); o != nullptr && o->get_expected_min() > 0)
                return name + " needs a value (" + o->get_type_name() + ")";
        }
    if (dynamic_cast<const CLI::ConversionError*>(&Error) != nullptr)
        return "a value cannot be read as its option wants it";
    return "the command line cannot be read";
}

// CLI11 copies the formatter, help flag and failure message into a subcommand when it is added, so
// call this before adding any.
void ApplyHouseStyle(CLI::App& App, const std::string& Program, const std::vector<std::string>& Args, bool Version)
{
    App.formatter(std::make_shared<THouseFormatter>());
    App.set_help_flag("-h,--help", "this text");
    if (Version) {
        std::string text = VersionText(Program);
        text.pop_back(); // CLI11 ends it
        App.set_version_flag("--version", text, "the version");
    }
    // Program and Args are captured by value because the callback runs later, when a parse has
    // failed.
    App.failure_message([Program, Args](const CLI::App* Failed, const CLI::Error& Error) {
        return UsageLine(Program, ParseErrorText(*Root(Failed), Error, Args));
    });
}

} // namespace zuv::cli
