#pragma once

// A test that points the application's root at a folder of its own puts
// back the root it found when it is done, rather than dropping the override:
// a test that runs after it in the same process (the Qt Quick tests run
// every page's supports in one) then keeps writing under the temporary
// root of the process, never under the real user's folders (where it would
// delete the real database, and meet the tests of other processes).

#include "core/app_paths.h"

#include <QString>

namespace TestSupport {

// Points the root at `root`; gives the root in force before.
inline QString moveAppRoot(const QString &root)
{
    const QString previous = AppPaths::root();
    AppPaths::setRoot(root);
    return previous;
}

// Puts back the root moveAppRoot gave.
inline void restoreAppRoot(const QString &previous)
{
    if (previous.isEmpty())
        AppPaths::resetRoot();
    else
        AppPaths::setRoot(previous);
}

} // namespace TestSupport
