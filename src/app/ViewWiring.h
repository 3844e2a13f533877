#pragma once
// Plugs the views of the main window into its content: the calendar page, the composer and the post detail sheet,
// with the services they take from the container. The container must outlive the window.
namespace vesko {

class AppContainer;
class MainWindow;

void wireViews(MainWindow &window, AppContainer &container);

} // namespace vesko
