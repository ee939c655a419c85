// A finding clang-tidy must report with the project's checks: scripts/tidy
// checks this first, so that a run that reads no checks cannot pass as clean.
#include <string>
#include <utility>

std::string joined(std::string text)
{
    std::string kept = std::move(text);
    return kept + text; // bugprone-use-after-move
}
