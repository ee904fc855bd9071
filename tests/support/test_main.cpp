// main() of the test programs: runs the test file named by the first
// argument (see test_registry.h); the other arguments go to QtTest.
#include "test_registry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::map<std::string, TestRegistry::Runner> &runners()
{
    static std::map<std::string, TestRegistry::Runner> all;
    return all;
}

} // namespace

bool TestRegistry::add(const char *file, Runner runner)
{
    std::string name = file;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    if (!runners().emplace(name, runner).second) {
        std::fprintf(stderr, "two test files are named %s\n", name.c_str());
        std::abort();
    }
    return true;
}

bool TestRegistry::importPlugin(PluginInstance instance)
{
    static std::set<PluginInstance> imported;
    if (imported.insert(instance).second)
        qRegisterStaticPluginFunction(instance());
    return true;
}

int main(int argc, char *argv[])
{
    const auto found = argc > 1 ? runners().find(argv[1]) : runners().end();
    if (found == runners().end()) {
        std::fprintf(stderr, "usage: %s <test> [QtTest options]\n\nTests:\n", argv[0]);
        for (const auto &[name, runner] : runners())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The test sees the program's name and the options after the test's.
    std::vector<char *> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    int count = argc - 1;
    return found->second(count, args.data());
}
