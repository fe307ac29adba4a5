<?php
/**
 * Arabic error objects for the reader.
 *
 * The reader shows the "message" of an error answer to its user as is, so
 * every error this plugin returns is a complete Arabic sentence. Core routes
 * the reader uses (comments, posts, sign-in checks) answer in the site's
 * language; when the site is Arabic but the core translation is not
 * installed, those few messages are put into Arabic here.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Messages {

	/** Core REST error codes the reader can meet, with their Arabic message. */
	const CORE = array(
		'rest_comment_closed'             => 'التعليقات مغلقة على هذا المقال.',
		'rest_comment_author_data_required' => 'أدخل اسمك وبريدك الإلكتروني لإضافة تعليق.',
		'rest_comment_login_required'     => 'سجّل الدخول لإضافة تعليق.',
		'rest_comment_content_invalid'    => 'نص التعليق فارغ.',
		'rest_comment_invalid_post_id'    => 'المقال غير موجود.',
		'rest_comment_draft_post'         => 'لا يمكن التعليق على مقال غير منشور.',
		'comment_duplicate'               => 'لقد أرسلت هذا التعليق من قبل.',
		'comment_flood'                   => 'تمهّل قليلًا قبل إرسال تعليق آخر.',
		'rest_post_invalid_id'            => 'المقال غير موجود.',
		'rest_cannot_publish'             => 'لا تملك صلاحية نشر المقالات.',
		'rest_cannot_create'              => 'لا تملك صلاحية كتابة المقالات.',
		'rest_cannot_assign_term'         => 'لا تملك صلاحية اختيار هذا القسم.',
		'rest_empty_content'              => 'المقال فارغ.',
		'rest_not_logged_in'              => 'يجب تسجيل الدخول أولًا.',
		'rest_forbidden'                  => 'لا تملك صلاحية هذا الإجراء.',
		'rest_forbidden_context'          => 'لا تملك صلاحية هذا الإجراء.',
		'incorrect_password'              => 'انتهت صلاحية تسجيل الدخول. سجّل الدخول من جديد.',
		'invalid_username'                => 'انتهت صلاحية تسجيل الدخول. سجّل الدخول من جديد.',
		'invalid_email'                   => 'انتهت صلاحية تسجيل الدخول. سجّل الدخول من جديد.',
		'application_passwords_disabled'  => 'كلمات مرور التطبيقات معطّلة على هذا الموقع.',
		'rest_invalid_param'              => 'بعض البيانات المرسلة غير صالحة.',
		'rest_missing_callback_param'     => 'بعض البيانات المطلوبة ناقصة.',
		'rest_no_route'                   => 'العنوان المطلوب غير موجود على الموقع.',
	);

	public static function init() {
		add_filter( 'rest_post_dispatch', array( __CLASS__, 'arabize_core_error' ), 20, 3 );
		add_filter( 'rest_post_dispatch', array( __CLASS__, 'retry_after' ), 21 );
	}

	/**
	 * A WP_Error carrying an Arabic message and an HTTP status; the REST
	 * server turns it into {"code", "message", "data": {"status"}}.
	 */
	/** A throttled answer says when to come back. */
	public static function retry_after( $response ) {
		if ( $response instanceof WP_HTTP_Response && 429 === $response->get_status() ) {
			$data = $response->get_data();
			if ( is_array( $data ) && isset( $data['data']['retry_after'] ) ) {
				$response->header( 'Retry-After', (string) (int) $data['data']['retry_after'] );
			}
		}
		return $response;
	}

	public static function error( $code, $message, $status ) {
		return new WP_Error( $code, $message, array( 'status' => (int) $status ) );
	}

	public static function has_arabic( $text ) {
		return (bool) preg_match( '/\p{Arabic}/u', (string) $text );
	}

	/**
	 * @param WP_HTTP_Response $response
	 */
	public static function arabize_core_error( $response, $server, $request ) {
		if ( ! $response instanceof WP_HTTP_Response || $response->get_status() < 400 ) {
			return $response;
		}
		if ( 0 !== strpos( determine_locale(), 'ar' ) ) {
			return $response;
		}
		$data = $response->get_data();
		if ( ! is_array( $data ) || ! isset( $data['code'], $data['message'] ) ) {
			return $response;
		}
		$code = (string) $data['code'];
		if ( isset( self::CORE[ $code ] ) && ! self::has_arabic( $data['message'] ) ) {
			$data['message'] = self::CORE[ $code ];
			$response->set_data( $data );
		}
		return $response;
	}
}
