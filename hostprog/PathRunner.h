// Runs path 1 or path 2 from the stage window: the lines of the path's file as the host executor runs
// them, except that Stop ends only the move in progress, a Pause answered No ends the path, and the
// controller keeps the path's velocity afterwards.
#pragma once

#include <QString>

class QWidget;

namespace vorix {

class Prompter;
class StageHost;

inline const char* const kDefinePathFirst = "Please define path first!";

class PathRunner {
public:
    PathRunner(StageHost& host, Prompter& prompter) : host_(host), prompter_(prompter) {}

    // Runs the file; an empty name means the path is not defined. Questions are owned by `owner`.
    void run(const QString& file, QWidget* owner);

private:
    StageHost& host_;
    Prompter& prompter_;
};

}  // namespace vorix
