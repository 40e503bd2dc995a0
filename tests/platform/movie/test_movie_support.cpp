/*
 * Writes test movies on demand into a per-process temporary folder and assembles the filter graph
 * that plays one into a recording renderer. MovieFile gives the path that a test widens and passes
 * to Build; Build fills the graph's pointers step by step, and Release undoes whatever part of
 * that was reached. The folder and its map of written files are shared by the whole process behind
 * one mutex.
 */
#include "tests/platform/movie/movie_test_support.h"

#include <filesystem>

#include <unistd.h>

namespace plat_test {

namespace {

// The process id in the folder name keeps test programs running side by side apart.
struct SMovieFolder {
  SMovieFolder() {
    path = std::filesystem::temp_directory_path() / ("tv_movies_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~SMovieFolder() {
    // The error_code overload reports a failed removal instead of throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
  std::map<std::string, std::string> files;
  std::mutex mutex;
};

SMovieFolder& Folder() {
  static SMovieFolder folder;
  return folder;
}

}  // namespace

// The name alone is the key: a second call with the same name and another spec returns the first
// movie. The lock is held while writing, so two threads cannot write one file. Map nodes do not
// move, so the returned reference survives later insertions.
const std::string& MovieFile(const tools::S_MOVIE_SPEC& spec, const std::string& name) {
  SMovieFolder& folder = Folder();
  std::lock_guard<std::mutex> lock(folder.mutex);
  auto it = folder.files.find(name);
  if (it == folder.files.end()) {
    const std::filesystem::path path = folder.path / (name + ".wmv");
    tools::WriteMovieFile(path, spec);
    it = folder.files.emplace(name, path.string()).first;
  }
  return it->second;
}

// Widens char by char without decoding, so only ASCII text comes out right.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

plat::HRESULT SMovieGraph::Build(const std::wstring& path) {
  plat::HRESULT hr = plat::CoCreateInstance(plat::CLSID_FilterGraph, nullptr, plat::CLSCTX_INPROC_SERVER,
                                            plat::IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph));
  if (plat::FAILED(hr)) return hr;
  pRenderer = CRecordingRenderer::Make();
  hr = pGraph->AddFilter(pRenderer, L"VideoTextureRenderer");
  if (plat::FAILED(hr)) return hr;
  plat::IBaseFilter* pSource = nullptr;
  hr = plat::CoCreateInstance(plat::CLSID_WMAsfReader, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IBaseFilter,
                              reinterpret_cast<void**>(&pSource));
  if (plat::FAILED(hr)) return hr;
  hr = pGraph->AddFilter(pSource, L"SOURCE");
  plat::IFileSourceFilter* pFile = nullptr;
  if (plat::SUCCEEDED(hr)) {
    hr = pSource->QueryInterface(plat::IID_IFileSourceFilter, reinterpret_cast<void**>(&pFile));
  }
  if (plat::SUCCEEDED(hr)) hr = pFile->Load(path.c_str(), nullptr);
  plat::IPin* pPin = nullptr;
  // Renders from the source's output pin, or lets the graph render the file itself if that pin is
  // not found. hrRender stays E_FAIL when an earlier step failed.
  if (plat::SUCCEEDED(hr)) hr = hrRender = pSource->FindPin(L"Output", &pPin) == plat::S_OK ? pGraph->Render(pPin)
                                                                                             : pGraph->RenderFile(path.c_str(), nullptr);
  if (pPin != nullptr) pPin->Release();
  if (pFile != nullptr) pFile->Release();
  pSource->Release();
  if (plat::FAILED(hr)) return hr;
  hr = pGraph->QueryInterface(plat::IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  if (plat::SUCCEEDED(hr)) hr = pGraph->QueryInterface(plat::IID_IMediaSeeking, reinterpret_cast<void**>(&pSeeking));
  if (plat::SUCCEEDED(hr)) hr = pGraph->QueryInterface(plat::IID_IMediaEvent, reinterpret_cast<void**>(&pEvent));
  return hr;
}

// Playback stops before any reference is dropped. Nulling each pointer makes a second call, such
// as the destructor's, do nothing.
void SMovieGraph::Release() {
  if (pControl != nullptr) pControl->Stop();
  auto drop = [](auto*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
  };
  drop(pControl);
  drop(pSeeking);
  drop(pEvent);
  drop(pGraph);
  if (pRenderer != nullptr) pRenderer->Release();
  pRenderer = nullptr;
}

// Polls with a zero time-out and empties the queue, so a second call counts only newer events;
// without a graph the result is 0.
int SMovieGraph::CountCompletions() {
  int nCompletions = 0;
  int32_t lCode = 0;
  plat::LONG_PTR p1 = 0, p2 = 0;
  while (pEvent != nullptr && pEvent->GetEvent(&lCode, &p1, &p2, 0) == plat::S_OK) {
    if (lCode == plat::EC_COMPLETE) ++nCompletions;
    pEvent->FreeEventParams(lCode, p1, p2);
  }
  return nCompletions;
}

}  // namespace plat_test
