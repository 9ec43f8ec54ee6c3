/*
 * Reads a script line by line, splits each line into words and hands them to the session, stopping
 * at the first ScriptError.
 */
#include "play_script.hpp"

#include "script_error.hpp"
#include "words.hpp"

namespace velmora::replay {
namespace {

// Blank lines count too; testing for them first keeps `words[0]` valid.
bool isComment(const Words& words) { return words.empty() || words[0].starts_with("#"); }

}  // namespace

bool playScript(std::istream& script, const std::string& name, ReplaySession& session,
                std::ostream& errors) {
    std::string line;
    // Counts skipped lines as well, so a reported number matches the file.
    for (long number = 1; std::getline(script, line); ++number) {
        const Words words(line);
        if (isComment(words)) continue;
        try {
            session.run(words);
        } catch (const ScriptError& e) {
            errors << name << ':' << number << ": " << e.what() << '\n';
            return false;
        }
    }
    return true;
}

}  // namespace velmora::replay
