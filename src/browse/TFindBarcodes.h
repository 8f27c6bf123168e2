#pragma once

#include "browse/DownloadChoices.h"

#include "scanlet/BarcodeSearch.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
namespace dataset
{
class QueryGrid;
class QueryModel;
} // namespace dataset
namespace reportengine
{
class ReportControl;
}

// The browse window: the barcode table searched, filtered and sorted, live as rows arrive.
// Search, Download, Type, From, To and Duplicates only narrow the rows; a header sorts by its column; the
// rows shown go to the clipboard, an export or the Barcode Report, or are deleted.
class TFindBarcodes : public QWidget
{
    Q_OBJECT
  public:
    // Throws DatabaseError when the table cannot be opened.
    TFindBarcodes(const QString& alias, const QString& tableFile, QWidget* parent = nullptr);
    ~TFindBarcodes() override;

    dataset::QueryModel* model() const { return m_model; }
    dataset::QueryGrid* grid() const { return m_grid; }
    // The search the controls describe now (what the rows shown match once it is applied).
    scanlet::BarcodeSearch search() const;
    // The selection formula of the rows shown, for the reports. Throws std::runtime_error when
    // a filter cannot be put in one.
    QString selectionFormula() const;
    // Brings the window up with the search box ready for typing.
    void present();

    // The handlers, public for tests.
    void copyClick();
    void deleteClick();
    void exportClick();
    void reportClick();
    void indexesClick();
    // Exports the rows shown to file (CSV or XLSX by its extension). Throws ReportError.
    void exportTo(const QString& file);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void exportTo(const QString& file, const QString& formula);
    void buildControls();
    void bindControls();
    void applySearch();
    void showCatalogueNames();
    void showMatches();
    void fillTypes(const QStringList& types);
    void pickTimeRange(int index);
    QWidget* buildDownloads();
    void fillDownloads();
    void fillDownloadsIfWritten();
    void setNote(const QString& text);
    void showError(const QString& message);
    void offerIndexesOnce();
    void noteIndexes(const QString& note);
    template <typename Handler> void guarded(Handler handler);

    dataset::QueryModel* m_model;
    dataset::QueryGrid* m_grid = nullptr;
    reportengine::ReportControl* m_report;
    QLineEdit* m_search = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_when = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QCheckBox* m_duplicates = nullptr;
    QCheckBox* m_badCheck = nullptr;
    QLineEdit* m_matches = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_barcodeReport = nullptr;
    QPushButton* m_indexes = nullptr;
    QPushButton* m_close = nullptr;
    QTimer* m_debounce;
    QTimer* m_live;
    QWidget* m_downloadBox = nullptr;
    QComboBox* m_download = nullptr;
    QList<DownloadChoice> m_downloads; // the choices after "All rows"
    QVariant m_downloadsVersion;       // the table's version when they were read
    QString m_alias;
    QString m_tableFile;
    QString m_sortField;
    bool m_descending = false;
    bool m_indexesOffered = false;
    QString m_indexNote; // what the window says about the table's indexes
    scanlet::BarcodeSearch m_applied;
};
