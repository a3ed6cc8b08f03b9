/*
 * Builds the program's command-line parser, gives the program and every command the same help
 * layout, and dispatches the parsed command to its run. RunCommandLine asks each AddFunction to
 * register its command and keeps the returned runs in registration order. After parsing, it finds
 * the chosen command's position among all subcommands and calls the run at that same index, so the
 * two orders must stay in step. Each command's usage line is held by its CommandHelp formatter,
 * and UsageLine reads it back from there.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "Commands.h"

namespace mw::cli {

namespace {

constexpr const char* kProgramUsage = "COMMAND [ARGS]";

// The help pages of the program and its commands: the usage line first, as a usage error
// prints it, then what the command does and its arguments.
class CommandHelp final : public CLI::Formatter {
public:
    // Renames the formatter's section labels, so help pages head their sections "options" and
    // "arguments".
    explicit CommandHelp(std::string usage) : m_usage(std::move(usage)) {
        label("OPTIONS", "options");
        label("Positionals", "arguments");
    }

    const std::string& Usage() const { return m_usage; }

    // The app and name are ignored: each formatter prints the usage text it was built with, so a
    // command's usage line is fixed when AddCommand makes it.
    std::string make_usage(const CLI::App*, std::string) const override {
        return "usage: mediawizard-cli " + m_usage + "\n";
    }

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        std::string page = make_usage(app, name) + "\n";
        if (!app->get_description().empty()) {
            page += app->get_description() + "\n";
        }
        page += make_positionals(app) + make_groups(app, mode);
        // Only the top-level program has no parent, so only its page lists the commands, each by
        // the usage line its own formatter holds.
        if (app->get_parent() == nullptr) {
            page += "\ncommands:\n";
            for (const CLI::App* command : app->get_subcommands({})) {
                page += "  mediawizard-cli " + UsageLine(*command) + "\n";
            }
            page += "\n'mediawizard-cli COMMAND --help' describes a command.\n";
        }
        return page;
    }

private:
    std::string m_usage;
};

// Checks the names of every added command; it runs before parsing, so an unknown first word gets
// its own message.
bool IsCommandName(const CLI::App& program, std::string_view name) {
    for (const CLI::App* command : program.get_subcommands({})) {
        if (command->get_name() == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

CLI::App& AddCommand(CLI::App& program, const char* name, const char* usage,
                     const char* description) {
    CLI::App& command = *program.add_subcommand(name, description);
    command.formatter(std::make_shared<CommandHelp>(usage));
    command.set_help_flag("-h,--help", "show this help");
    return command;
}

std::string UsageLine(const CLI::App& command) {
    // A formatter that is not a CommandHelp gives the program's usage line instead.
    const auto help = std::dynamic_pointer_cast<CommandHelp>(command.get_formatter());
    return help ? help->Usage() : std::string(kProgramUsage);
}

int UsageError(const char* usage, const std::string& problem) {
    if (!problem.empty()) {
        std::fprintf(stderr, "mediawizard-cli: %s\n", problem.c_str());
    }
    std::fprintf(stderr, "usage: mediawizard-cli %s\n", usage);
    return kExitUsage;
}

int RunCommandLine(int argc, char** argv, std::span<const AddFunction> commands) {
    CLI::App program(
        "Converts, probes, downloads and fetches media the way the MediaWizard "
        "desktop program does.",
        "mediawizard-cli");
    program.formatter(std::make_shared<CommandHelp>(kProgramUsage));
    program.option_defaults()->group("options");
    program.set_help_flag("-h,--help", "show this help");
    program.set_version_flag("--version", std::string("mediawizard-cli ") + MW_VERSION,
                             "show the version");
    // Exactly one command must follow the program name: none, or a second one, is a parse error.
    program.require_subcommand(1);
    // An option given twice takes its last value.
    program.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Each add registers its command and returns its run, so runs[i] belongs to the i-th added
    // command; the dispatch at the end relies on this.
    std::vector<CommandRun> runs;
    for (const AddFunction add : commands) {
        runs.push_back(add(program));
    }

    // A first word that is not an option and names no command is reported here, with the program's
    // usage line, before the parser sees it: "mediawizard-cli conv x" prints "unknown command
    // 'conv'".
    if (argc >= 2 && argv[1][0] != '-' && !IsCommandName(program, argv[1])) {
        return UsageError(kProgramUsage, std::string("unknown command '") + argv[1] + "'");
    }
    try {
        program.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version requests arrive as a ParseError with the success code; exit prints them
        // and returns that code.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            return program.exit(error, std::cout, std::cerr);
        }
        // An error inside a chosen command shows that command's usage line; otherwise the
        // program's is shown.
        const std::vector<CLI::App*> chosen = program.get_subcommands();
        const std::string usage = chosen.empty() ? kProgramUsage : UsageLine(*chosen.front());
        return UsageError(usage.c_str(), error.what());
    }
    const std::vector<CLI::App*> all = program.get_subcommands({});
    const CLI::App* chosen = program.get_subcommands().front();
    // The chosen command is matched by position among all commands, in the order they were added,
    // to pick its run.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == chosen) {
            return runs[i]();
        }
    }
    // Reached only when the chosen command is not among the added ones.
    return kExitUsage;
}

}  // namespace mw::cli
