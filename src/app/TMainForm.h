#pragma once

#include "dataset/RowAppender.h"
#include "scanner/ScannerLibrary.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>

class CommandGuard;
class QLabel;
class QTimer;

namespace Ui
{
class TMainForm;
}
namespace dataset
{
class DataSource;
class Table;
} // namespace dataset
class Desktop;
class TCrystalReport;
class TFindBarcodes;
class TdlgTime;
class Tabout;

// The main window. Its handlers are spread over the folders of the commands they serve:
// app/ (creation, exit), scanner/ (port, extraction, erase, clock), store/ (Erase all),
// reports/ (the five report commands), about/ (Help menu) and browse/ (Find Barcodes).
class TMainForm : public QMainWindow
{
    Q_OBJECT
  public:
    TMainForm(const ScannerLibrary& scanner, Desktop& desktop, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The windows that start-up creates after this one; the commands that show them use these.
    void setDialogs(TdlgTime* dlgTime, Tabout* about);

    void logLine(const QString& line);
    void setStatusPanel(int panel, const QString& text);
    QString statusPanel(int panel) const;

    // State shared by the scanner commands.
    int32_t portIndex = 0;
    bool portOpen = false;
    int32_t lastResponse = 0;
    std::array<char, 256> messageText{};

    // Non-visual members of the window.
    dataset::Table* targetOutput = nullptr;
    dataset::DataSource* sourceOutput = nullptr;
    TCrystalReport* CrystalReport1 = nullptr;

    // Handlers, bound to their controls through the error guard.
    void FormCreate();
    void btnExitClick();
    void Exit1Click();
    void cbPortIDChange();
    void btnOpenClick();
    void Timer1Timer();
    void btnUploadClick();
    void btnClearClick();
    void btnGetTimeClick();
    void btnSetTimeClick();
    void Button3Click();
    void Button1Click();
    void Button2Click();
    void ExportBarcodes1Click();
    void BarcodeReport1Click();
    void ExportBarcodesONLY1Click();
    void Contents1Click();
    void Checkforupdates1Click();
    void About1Click();
    void FindBarcodes1Click();

  protected:
    // The title bar's close box: a row left in edit mode is posted first, or the window stays.
    void closeEvent(QCloseEvent* event) override;

  private:
    // Binds a handler so that whatever it throws is shown in an error box and the tool goes on.
    // A command also has the window to itself while it runs (CommandGuard).
    enum class Kind { Command, Notification };
    template <typename Sender, typename Signal>
    void bindHandler(Sender* sender, Signal signal, void (TMainForm::*handler)(), Kind kind = Kind::Command);
    void runGuarded(void (TMainForm::*handler)(), Kind kind);
    void showError(const QString& text);

    // The scanner library calls this while it waits, with the bytes of the answer so far.
    static void scannerProgress(void* form, int32_t bytesReceived);
    // Why the latest scanner call failed, in the library's words; empty when it did not fail or
    // the library does not say.
    QString scannerReason(bool failed) const;
    // One indented line, saying why, under the line that logs a failed call.
    void logReason(const QString& reason);

    void fitLabelsToText();
    void buildStatusBar();
    void guardCommands();
    void bindKeyboard();
    void bindHandlers();
    int32_t portBoxItemIndex() const;
    QString portName(int32_t index) const;
    struct ExtractionTally;
    void postPackets(int32_t barcodeCount, ExtractionTally& tally); // scanner/: the rows of an extraction
    void postEach(int32_t barcodeCount, ExtractionTally& tally, dataset::RowAppender::Lookup& heldBefore,
                  QList<QStringList>& posted);
    void recordExtraction(dataset::RowAppender& table, const ExtractionTally& tally); // scanner/
    bool scannerMemoryStored();              // scanner/: the proof before an erase
    void recordErase(const QString& result); // scanner/: on the last Extract's record
    void buildDuplicatesChoice();            // scanner/
    void openStore();                        // store/
    void postPendingEdit();                  // store/: an edit left open is posted; throws if it cannot be
    void followRowCount();                   // store/
    void showRowCount();                     // store/
    void createReportControl();              // reports/

    // The status panel that shows how far a command that waits has come.
    static constexpr int kProgressPanel = 4;

    std::unique_ptr<Ui::TMainForm> m_ui;
    ScannerLibrary m_scanner;
    Desktop& m_desktop;
    TdlgTime* m_dlgTime = nullptr;
    TFindBarcodes* m_findBarcodes = nullptr; // browse/, made when first asked for
    Tabout* m_about = nullptr;
    QTimer* m_timer1 = nullptr;
    QAction* m_skipDuplicates = nullptr; // File menu: Extract leaves out barcodes already stored
    std::array<QLabel*, 5> m_panels{};
    std::unique_ptr<CommandGuard> m_command;
    QVariant m_lastExtraction; // the history's record of the last Extract, for the erase after it
    QString m_startupNote;     // what start-up did of its own accord, logged once the log is cleared
};
