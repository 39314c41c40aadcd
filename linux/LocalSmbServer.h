// Whether this computer's own SMB server answers: the unit later reads this computer's CD/DVD drive through
// it, so the store is only shown when it does.
#pragma once

// Runs "smbclient -L 127.0.0.1 -N" (an argument vector, its output discarded) and waits for it; true when
// it exits with status 0. A missing smbclient counts as a server that does not answer.
bool LocalSmbServerAnswers();
