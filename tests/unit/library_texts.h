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

// The forms of a document's runtime and bootstrap blocks: what the host gets.
inline std::string host_blocks(std::string const& document)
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
            wanted = line.find("runtime") != std::string::npos || line.find("bootstrap") != std::string::npos;
        } else if (inside && fence && line.find_first_not_of("` \t") == std::string::npos) {
            inside = false;
        } else if (inside && wanted) {
            code += line + "\n";
        }
    }
    return code;
}

} // namespace vorl::test
