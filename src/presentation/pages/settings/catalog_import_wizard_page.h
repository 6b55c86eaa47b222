#pragma once

#include "infrastructure/catalog_transfer/catalog_data.h"
#include "infrastructure/catalog_transfer/cloud_catalog_service.h"

#include <QDateTime>
#include <QMap>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;

namespace korvane {

class Container;
class FilePicker;
class FullScreenSettingsPage;
class StepBar;

// The five steps that bring a catalogue file into the shop: pick it, let it be read, look at
// what it holds and choose how to take it, watch it being written, read the outcome.
class CatalogImportWizardPage : public QWidget
{
    Q_OBJECT
public:
    enum Step { chooseFile, analysing, preview, importing, result };

    CatalogImportWizardPage(Container &container, bool fromCloud, QWidget *parent = nullptr);
    ~CatalogImportWizardPage() override;

    void setFilePicker(std::shared_ptr<FilePicker> picker);

    int currentStep() const { return m_step; }
    // The failure shown in place of the step, or empty.
    QString shownError() const;
    bool isBusy() const { return m_analysing || m_importing; }
    bool isDownloading() const { return m_downloading; }
    // The ready-catalogue file this screen downloaded and still owns, or empty.
    QString downloadedFilePath() const { return m_downloadedFilePath; }
    // Where a ready-catalogue download writes and how long it bears silence.
    void setCloudCatalogOptions(CloudCatalogOptions options) { m_cloudOptions = std::move(options); }
    static QString elapsedLabel(qint64 seconds);

    QPushButton *pickArea() const { return m_pickArea; }
    QLabel *downloadStatusLabel() const { return m_downloadStatusLabel; }
    QPushButton *analyseButton() const { return m_analyse; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *backToFileButton() const { return m_backToFile; }
    QPushButton *finishButton() const { return m_finish; }
    QPushButton *retryButton() const { return m_retry; }
    QCheckBox *option(const QString &text) const;
    QRadioButton *mergeChoice() const { return m_merge; }
    QLabel *tilesLabel() const { return m_tiles; }
    QLabel *sheetNoticeLabel() const { return m_sheetNotice; }
    QLabel *refusedRowsLabel() const { return m_refusedRows; }
    QLabel *resultLabel() const { return m_resultCounts; }
    QLabel *narrowStepLabel() const { return m_narrowLabel; }
    StepBar *stepBar() const { return m_stepBar; }
    FullScreenSettingsPage *frame() const { return m_frame; }

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildFileStep();
    QWidget *buildAnalysisStep();
    QWidget *buildPreviewStep();
    QWidget *buildImportStep();
    QWidget *buildResultStep();
    QWidget *buildDownloadView();
    QWidget *buildErrorView();

    void pickFile();
    void downloadCloudCatalog();
    void startAnalysis();
    void startImport();
    void retry();
    void leave();
    void refresh();
    void showView(int index);
    void refreshStepIndicator();
    void tickClock();

    Container &m_container;
    const bool m_fromCloud;
    std::shared_ptr<FilePicker> m_picker;

    int m_step = chooseFile;
    CloudCatalogOptions m_cloudOptions;
    std::shared_ptr<CloudCatalogService> m_cloudService;
    QString m_downloadedFilePath;
    bool m_downloading = false;
    double m_downloadProgress = 0.0;
    QString m_downloadStatus;
    QString m_selectedPath;
    QString m_selectedName;
    qint64 m_selectedSize = 0;
    bool m_analysing = false;
    double m_analysisProgress = 0.0;
    QString m_analysisStatus;
    QDateTime m_analysisStartedAt;
    qint64 m_analysisSeconds = 0;
    std::optional<ParsedCatalogData> m_parsed;
    QString m_errorMessage;
    bool m_importing = false;
    double m_importProgress = 0.0;
    QString m_importStatus;
    QMap<QString, int> m_importResult;
    QString m_importErrorMessage;

    FullScreenSettingsPage *m_frame = nullptr;
    StepBar *m_stepBar = nullptr;
    QWidget *m_narrow = nullptr;
    QLabel *m_narrowLabel = nullptr;
    QProgressBar *m_narrowBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QTimer *m_clock = nullptr;

    QPushButton *m_pickArea = nullptr;
    QPushButton *m_analyse = nullptr;
    QLabel *m_downloadStatusLabel = nullptr;
    QProgressBar *m_downloadBar = nullptr;
    QLabel *m_downloadPercent = nullptr;
    QLabel *m_analysisStatusLabel = nullptr;
    QProgressBar *m_analysisBar = nullptr;
    QLabel *m_analysisLine = nullptr;
    QList<QLabel *> m_milestones;
    QLabel *m_tiles = nullptr;
    QLabel *m_sheetNotice = nullptr;
    QLabel *m_skippedWarning = nullptr;
    QLabel *m_refusedRows = nullptr;
    QList<QCheckBox *> m_options;
    QWidget *m_updateDetails = nullptr;
    QRadioButton *m_merge = nullptr;
    QRadioButton *m_replace = nullptr;
    QPushButton *m_backToFile = nullptr;
    QPushButton *m_import = nullptr;
    QLabel *m_importStatusLabel = nullptr;
    QProgressBar *m_importBar = nullptr;
    QLabel *m_importPercent = nullptr;
    QLabel *m_imageWarning = nullptr;
    QLabel *m_resultCounts = nullptr;
    QPushButton *m_finish = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
};

} // namespace korvane
