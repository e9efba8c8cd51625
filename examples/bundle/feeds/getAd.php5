<div style="margin:0;width:320px;height:50px;overflow:hidden;background:#7a1f3d;font-family:Helvetica,Arial,sans-serif">
<a id="millennial-ad" href="http://127.0.0.1:28470/millennial_landing.html" style="display:block;height:50px;line-height:50px;color:#ffffff;text-align:center;text-decoration:none;font-size:15px">Varnex Daily Weekend: three months free</a>
</div>
<script>
// What the ad library asks this page, with this ad's answers.
function transitionDuration() { return '0.5'; }
function shouldAccelerate() { return 'false'; }
function shouldOpen() { return ''; }                 // nothing opens before a tap
function shouldResizeAdTo() { return ''; }           // the strip keeps its height: stop asking
function overlayTransition() { return 'SlideUp'; }
function shouldMakeOverlayTransparent() { return 'false'; }
function shouldShowTitlebar() { return 'true'; }
function overlayTitle() { return 'Varnex Daily Weekend'; }
function titleBarColor() { return '#7a1f3d'; }
function shouldShowModal() { return 'false'; }
</script>
