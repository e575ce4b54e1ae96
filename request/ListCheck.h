// What `vorix-run check` finds in a command list: the lines that a run would not take as their author
// probably meant, read with the same line reader as a run. A list without findings runs as it reads.
#pragma once

#include "settings/SafeTravel.h"

#include <QByteArrayView>
#include <QString>
#include <vector>

namespace vorix::cli {

struct ListFinding {
    int line = 0;     // from 1
    QString problem;  // one sentence, without the line's text
    friend bool operator==(const ListFinding&, const ListFinding&) = default;
};

// With `safeTravel`, a Move line whose target the safe travel refuses is a finding too.
std::vector<ListFinding> checkCommandList(QByteArrayView contents,
                                          const SafeTravelGuard* safeTravel = nullptr);

}  // namespace vorix::cli
