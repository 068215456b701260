// Test helpers over the built-in library texts as they stand in library/.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vorl::test {

// The text of library/NAME.
inline std::string library_file(std::string const& name)
{
    std::ifstream file(std::string(VORL_TEST_DATA_DIR) + "/../library/" + name);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The lines of [document]'s fenced blocks whose opening line [wanted] accepts.
template<typename Wanted>
std::string fenced_blocks(std::string const& document, Wanted wanted_fence)
{
    std::istringstream lines(document);
    std::string line;
    std::string code;
    bool inside = false;
    bool wanted = false;
    while (std::getline(lines, line)) {
        auto const start = line.find_first_not_of(" \t");
        bool const fence = start != std::string::npos && line.compare(start, 3, "```") == 0;
        if (!inside && fence) {
            inside = true;
            wanted = wanted_fence(line);
        } else if (inside && fence && line.find_first_not_of("` \t") == std::string::npos) {
            inside = false;
        } else if (inside && wanted) {
            code += line + "\n";
        }
    }
    return code;
}

// The forms of a document's runtime and bootstrap blocks: what the host gets.
inline std::string host_blocks(std::string const& document)
{
    return fenced_blocks(document, [](std::string const& fence) {
        return fence.find("runtime") != std::string::npos || fence.find("bootstrap") != std::string::npos;
    });
}

} // namespace vorl::test
