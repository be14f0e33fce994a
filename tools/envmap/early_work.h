// Work on a picture's reduction that may begin before its last row has
// come: told which rows are complete, it is done a short piece at a time,
// whenever the thread that reduces has no row waiting.
#ifndef TOOLS_ENVMAP_EARLY_WORK_H
#define TOOLS_ENVMAP_EARLY_WORK_H

namespace envmap {

class Level;

class EarlyWork {
public:
    virtual ~EarlyWork() = default;
    // Row y of the reduction will not change again.
    virtual void row_complete(int y) = 0;
    // Does one short piece that the complete rows allow; false when there
    // is none.
    virtual bool work_on(const Level &level) = 0;
    // No row comes any more, and the level is about to be handed on or
    // freed: work under way on other threads must end. Called once or more.
    virtual void end() {}
    // Whether complete rows [first, end) will never be read again, by this
    // work or, after the last row, by what it is for. Once true, true for
    // good.
    virtual bool done_with(int /*first*/, int /*end*/) const { return false; }
};

}  // namespace envmap

#endif
