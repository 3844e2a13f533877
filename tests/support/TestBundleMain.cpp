// The main() of a test bundle: runs the test named by the first argument with the arguments that follow it, as
// that test's own executable would have run them.
#include "support/TestMain.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vesko::test {

namespace {

std::map<std::string, TestRun> &registeredTests()
{
    static std::map<std::string, TestRun> tests;
    return tests;
}

} // namespace

bool registerTest(const char *name, TestRun run)
{
    return registeredTests().emplace(name, run).second;
}

} // namespace vesko::test

int main(int argc, char *argv[])
{
    const auto &tests = vesko::test::registeredTests();
    const auto found = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (found == tests.end()) {
        std::fprintf(stderr, "usage: %s TEST [Qt Test arguments]\ntests:", argv[0]);
        for (const auto &[name, run] : tests)
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // Qt Test sees the bundle's path as the program and the test's own arguments after it.
    std::vector<char *> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    return found->second(argc - 1, arguments.data());
}
