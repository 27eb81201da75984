#pragma once

#include <vector>

class CommandTarget;
class CommandUI;

// Offers a command to a chain of targets in order (the active view, its document, the main
// frame, the application); the first that has a handler wins.
class CommandRouter final {
public:
    explicit CommandRouter(std::vector<CommandTarget*> chain) : m_chain(std::move(chain)) {}

    // Runs the command unless it is disabled or nobody handles it; true when it ran.
    bool Execute(int id) const;
    // Asks for an update handler; without one the item is enabled exactly when some target
    // has a command handler. Handlers that enable or disable it themselves take precedence.
    void Update(CommandUI& ui) const;
    bool HasHandler(int id) const;

private:
    std::vector<CommandTarget*> m_chain;
};
