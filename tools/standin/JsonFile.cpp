/*
 * Reads the file in binary mode, so the parser gets its bytes unchanged, and turns a failed open
 * or parse into an Error naming the file.
 */
#include "JsonFile.hpp"

#include <fstream>
#include <iterator>

namespace kovra::standin {

Json readJsonFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("cannot read " + file.string());
    try {
        return Json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    } catch (const JsonError& error) {
        throw Error(file.string() + " is not JSON: " + error.what());
    }
}

} // namespace kovra::standin
