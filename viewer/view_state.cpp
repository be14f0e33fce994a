/*
 * Gives the header's extern record its single definition and storage.
 */
#include "view_state.h"

// Member defaults are in place before main runs.
ViewState viewState;
