// The child of the kill trials: works on a book until it is killed (see KillTrials.h).
// Usage: CHILD FOLDER move|delete|append|save|resave|text ROUNDS   (ROUNDS 0: until killed)
#include "tests/support/KillTrials.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const auto work = killtrial::workNamed(QString::fromLatin1(argv[2]));
    if (!work)
        return 2;
    return killtrial::work(QString::fromLocal8Bit(argv[1]), *work, std::atoi(argv[3]));
}
