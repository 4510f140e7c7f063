/*
 * Turns the path picked by temporary, which must be declared before folder, into a real folder.
 */
#include "tests/unit/common/ScratchFolder.h"

namespace quimber::test
{
ScratchFolder::ScratchFolder() : folder (temporary.getFile())
{
    folder.createDirectory();
}

ScratchFolder::~ScratchFolder()
{
    folder.deleteRecursively();
}
} // namespace quimber::test
