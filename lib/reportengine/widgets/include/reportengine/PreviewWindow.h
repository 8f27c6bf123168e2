#pragma once

#include "reportengine/ReportContext.h"
#include "reportengine/ReportRequest.h"
#include "reportengine/RowSource.h"

#include <QMainWindow>

#include <memory>

class QLabel;
class QMenu;
class QPrinter;
class QSpinBox;
class QTimer;

namespace Ui
{
class PreviewWindow;
}

namespace reportengine
{

class PageView;
class ReportSnapshot;

// The preview: the report's pages one at a time, zoomable, with page navigation, Print and
// Export. Its pages, prints and exports all read one snapshot of the table, a page when it is
// shown, so a table of millions shows at once and in little memory. Meanwhile it records where
// the rows stand, a slice at a time between events. Its Report menu lists the definitions of the
// report folders; choosing one shows that report over the same selection.
class PreviewWindow : public QMainWindow
{
    Q_OBJECT
  public:
    PreviewWindow(PreparedReport report, std::unique_ptr<ReportSnapshot> snapshot, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    int pageCount() const;
    int currentPage() const { return m_page; } // 1-based
    void setCurrentPage(int page);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);

    // Writes the rows of the snapshot in the format that the file's extension names (else the
    // definition's). Throws ReportError.
    void exportTo(const QString& fileName);
    void printTo(QPrinter& printer);
    // Shows the report of another definition file. Throws ReportError, and then shows the
    // report it showed.
    void showDefinition(const QString& path);

  signals:
    // An export was written, to this file.
    void exported(const QString& fileName);

  public:
    static constexpr double MinZoom = 0.25;
    static constexpr double MaxZoom = 4.0;

  private:
    void print();
    void exportWithDialog();
    void fitWidth();
    void fitPageOnScreen();
    void updateControls();
    void showSnapshot(std::unique_ptr<ReportSnapshot> snapshot);
    void indexSome();
    void listDefinitions();

    std::unique_ptr<Ui::PreviewWindow> m_ui;
    ReportContext m_context;
    QList<Condition> m_selection;
    std::unique_ptr<ReportSnapshot> m_snapshot;
    PageView* m_view = nullptr;
    QTimer* m_indexing = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCountLabel = nullptr;
    QMenu* m_reports = nullptr; // the definitions to switch to
    int m_page = 1;
    double m_zoom = 1.0;
};

} // namespace reportengine
